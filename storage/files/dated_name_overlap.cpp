#include "storage/files/dated_name_overlap.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <vector>

#include "storage/files/file_name_parts.h"
#include "text/text_helpers.h"

namespace qv {

namespace {

using TToken = TDatedNamePattern::TToken;
using TKind = TToken::TKind;

// One step of a rooted name. A repeated step matches any number of
// characters, none included; the others exactly one.
struct TStep {
  enum class TClass { kChar, kDigit, kAny } Class;
  char Char = 0;  // kChar: the character; kDigit: the digit an example shows
  bool Repeat = false;
  char Part = 0;  // kDigit: the date part it belongs to
};
using TClass = TStep::TClass;

// Stands for a station's character in an example until it is spelled out.
constexpr char kStationMark = '\x01';

// `fixed` (setup-style literal folders, "" for the working folder) as an
// absolute folder with links resolved where it exists, ending in "/".
std::string RootFolder(TEnv& env, const std::string& fixed) {
  std::string text = env.AbsolutePath(NativePath(fixed.empty() ? std::string(".") : fixed));
  while (!text.empty() && text.back() == '/') text.pop_back();
  text.push_back('/');
  return text;
}

std::vector<TStep> RootedSteps(TEnv& env, const TDatedNamePattern& pattern) {
  std::vector<TStep> steps;
  for (char c : RootFolder(env, pattern.FixedPath())) steps.push_back({TClass::kChar, c});
  const std::vector<TDatedNamePattern::TComponent>& components = pattern.Components();
  for (size_t index = pattern.FixedCount(); index < components.size(); ++index) {
    for (const TToken& token : components[index].Tokens) {
      switch (token.Kind) {
        case TKind::kLiteral:
          steps.push_back({TClass::kChar, token.Char});
          break;
        case TKind::kDigit:
          steps.push_back(
              {TClass::kDigit, token.Sample != 0 ? token.Sample : '0', false, token.Char});
          break;
        case TKind::kStation:  // one character or more
          steps.push_back({TClass::kAny});
          steps.push_back({TClass::kAny, 0, true});
          break;
      }
    }
    if (components[index].Separator != 0) steps.push_back({TClass::kChar, '/'});
  }
  return steps;
}

// Whether the step `s` takes the character `c`.
bool Takes(const TStep& s, char c) {
  switch (s.Class) {
    case TClass::kChar:
      return UpperChar(s.Char) == UpperChar(c);
    case TClass::kDigit:
      return std::isdigit(static_cast<unsigned char>(c)) != 0;
    default:
      return !IsFolderSeparator(c);
  }
}

// Whether one character can satisfy both steps; `c` gets it, `a`'s choice
// where there is one.
bool Meet(const TStep& a, const TStep& b, char& c) {
  if (a.Class == TClass::kChar || (a.Class == TClass::kDigit && b.Class != TClass::kChar)) {
    c = a.Char;
    return Takes(b, c);
  }
  if (b.Class != TClass::kAny) {
    c = b.Char;
    return Takes(a, c);
  }
  c = a.Class == TClass::kDigit ? a.Char : kStationMark;
  return true;
}

std::string SpellStations(const std::string& name) {
  std::string text;
  for (size_t at = 0; at < name.size(); ++at) {
    if (name[at] != kStationMark) {
      text.push_back(name[at]);
    } else if (at == 0 || name[at - 1] != kStationMark) {
      text += "<station>";
    }
  }
  return text;
}

}  // namespace

// A walk of both names at once: a state is a pair of positions, one in
// each, and the names share a name when both ends can be reached together.
bool DatedNamesOverlap(TEnv& env, const TDatedNamePattern& a, const TDatedNamePattern& b,
                       std::string* example) {
  const std::vector<TStep> first = RootedSteps(env, a);
  const std::vector<TStep> second = RootedSteps(env, b);
  const size_t width = second.size() + 1;
  const size_t none = static_cast<size_t>(-1);
  struct TVisit {
    bool Seen = false;
    size_t From = 0;
    char Char = 0;  // 0: a repeated step was left without a character
  };
  std::vector<TVisit> visits((first.size() + 1) * width);
  std::deque<size_t> queue;
  const auto visit = [&](size_t i, size_t j, size_t from, char c) {
    TVisit& state = visits[i * width + j];
    if (state.Seen) return;
    state = {true, from, c};
    queue.push_back(i * width + j);
  };
  visit(0, 0, none, 0);
  while (!queue.empty()) {
    const size_t state = queue.front();
    queue.pop_front();
    const size_t i = state / width;
    const size_t j = state % width;
    if (i == first.size() && j == second.size()) {
      if (example != nullptr) {
        std::string name;
        for (size_t at = state; at != none; at = visits[at].From) {
          if (visits[at].Char != 0) name.push_back(visits[at].Char);
        }
        std::reverse(name.begin(), name.end());
        *example = SpellStations(name);
      }
      return true;
    }
    if (i < first.size() && first[i].Repeat) visit(i + 1, j, state, 0);
    if (j < second.size() && second[j].Repeat) visit(i, j + 1, state, 0);
    char c = 0;
    if (i < first.size() && j < second.size() && Meet(first[i], second[j], c)) {
      visit(first[i].Repeat ? i : i + 1, second[j].Repeat ? j : j + 1, state, c);
    }
  }
  return false;
}

bool SameDatedNames(TEnv& env, const TDatedNamePattern& a, const TDatedNamePattern& b) {
  const std::vector<TStep> first = RootedSteps(env, a);
  const std::vector<TStep> second = RootedSteps(env, b);
  return std::equal(first.begin(), first.end(), second.begin(), second.end(),
                    [](const TStep& x, const TStep& y) {
                      return x.Class == y.Class && x.Repeat == y.Repeat && x.Part == y.Part &&
                             (x.Class != TClass::kChar || UpperChar(x.Char) == UpperChar(y.Char));
                    });
}

}  // namespace qv
