/*
 * Decides for each storage option, in setup order, whether its declared files may be written. Each
 * file set becomes a name pattern at one shared time and is compared with the sets already
 * accepted from earlier options. A data or backup overlap, or a quality-log overlap without an
 * exact same-named match, refuses the option with two error texts; an exact quality-log match is
 * left to the earlier writer, recorded as an index and a notice. Only options that pass add their
 * own sets to the accepted list.
 */
#include "storage/written_file_check.h"

#include <utility>

#include "storage/files/dated_file_names.h"
#include "storage/files/dated_name_overlap.h"
#include "storage/message_text.h"
#include "text/formatter.h"
#include "text/text_helpers.h"

namespace qv {

// Maps the two quality-log roles to their recorded writer index; every other role has no writer.
int TFileClaim::WriterOf(TWrittenFiles::TRole role) const {
  switch (role) {
    case TWrittenFiles::TRole::kGoesQualityLog:
      return GoesQualityWriter;
    case TWrittenFiles::TRole::kRtuQualityLog:
      return RtuQualityWriter;
    default:
      return -1;
  }
}

namespace {

TDatedNamePattern PatternOf(const TWrittenFiles& files, TimeValue now) {
  return TDatedNamePattern(files.Picture, files.Folder, files.DefaultExtension, files.Mode,
                           files.Style, now);
}

// A set of files an accepted option writes.
struct TClaimed {
  size_t Option;
  const TWrittenFiles* Files;
  // Built once per file set and moved here when the set is accepted, so later options compare
  // against it without rebuilding it.
  TDatedNamePattern Pattern;
};

// One side of a clash: the option and which of its files.
struct TSide {
  const TOptionFiles* Option;
  const TWrittenFiles* Files;
};

// "Storage option "A"[ (label)] stores nothing: its <role> would be the
// <role> of storage option "B"[ (label)]", or "... its own <role>".
std::string ClashText(const TSide& refused, const TSide& other, bool labels) {
  // The status text names options with their labels; the per-reading text names them alone.
  const auto named = [&](const TOptionFiles& option) {
    return labels ? FormatText("\"%p\" (%p)", option.Name, option.Label)
                  : FormatText("\"%p\"", option.Name);
  };
  // When the clash is with the refused option's own files, only the role is named.
  const std::string whose =
      other.Option == refused.Option
          ? FormatText("its own %p", WrittenFilesRoleText(other.Files->Role))
          : FormatText("the %p of storage option %p", WrittenFilesRoleText(other.Files->Role),
                       named(*other.Option));
  return FormatText("Storage option %p stores nothing: its %p would be %p", named(*refused.Option),
                    WrittenFilesRoleText(refused.Files->Role), whose);
}

void Refuse(TFileClaim& claim, const TSide& refused, const TSide& other,
            const std::string& example) {
  claim.Refusal =
      FormatText("Error 680: %p, for example \"%p\"; no two storage options write one file",
                 ClashText(refused, other, true), example);
  claim.ReadingRefusal = "Error 680: " + ClashText(refused, other, false);
}

// Refuses `claim` when the data or backup files `own[e]` overlap one of the
// option's own quality logs or any file of an earlier option.
void CheckDataFiles(TEnv& env, const TOptionFiles& option,
                    const std::vector<TDatedNamePattern>& own, size_t e,
                    const std::vector<TOptionFiles>& options, const std::vector<TClaimed>& claimed,
                    TFileClaim& claim) {
  const TSide refused{&option, &option.Files[e]};
  std::string example;
  // Own quality logs are checked first, so a clash with them is reported before any clash with an
  // earlier option.
  for (size_t f = 0; f < own.size(); ++f) {
    if (IsQualityLog(option.Files[f].Role) && DatedNamesOverlap(env, own[e], own[f], &example)) {
      Refuse(claim, refused, {&option, &option.Files[f]}, example);
      return;
    }
  }
  // `claimed` holds only the files of accepted earlier options, so a refused option never causes a
  // later refusal.
  for (const TClaimed& other : claimed) {
    if (DatedNamesOverlap(env, own[e], other.Pattern, &example)) {
      Refuse(claim, refused, {&options[other.Option], other.Files}, example);
      return;
    }
  }
}

// The earlier option whose quality log of the same kind gets, for every
// time, the very name `files` would get (the same picture, in folders and
// names spelled alike); null when there is none.
const TClaimed* QualityWriter(TEnv& env, const TWrittenFiles& files,
                              const TDatedNamePattern& pattern,
                              const std::vector<TClaimed>& claimed) {
  for (const TClaimed& other : claimed) {
    if (other.Files->Role == files.Role && SameText(other.Files->Picture, files.Picture) &&
        SameDatedNames(env, pattern, other.Pattern)) {
      // The first match in setup order wins, so a quality log is left to its earliest writer.
      return &other;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<TFileClaim> ClaimWrittenFiles(TEnv& env, const std::vector<TOptionFiles>& options) {
  // One clock reading serves every pattern, so all options are compared at the same time and the
  // examples name that day.
  const TimeValue now = env.Now();
  std::vector<TFileClaim> claims(options.size());
  std::vector<TClaimed> claimed;
  for (size_t k = 0; k < options.size(); ++k) {
    const TOptionFiles& option = options[k];
    TFileClaim& claim = claims[k];
    std::vector<TDatedNamePattern> own;
    for (const TWrittenFiles& files : option.Files) own.push_back(PatternOf(files, now));
    std::vector<const TClaimed*> writers(own.size(), nullptr);
    // Checking stops at the first refusal; the remaining sets are neither checked nor claimed.
    for (size_t e = 0; e < own.size() && claim.Refusal.empty(); ++e) {
      const TWrittenFiles& files = option.Files[e];
      if (!IsQualityLog(files.Role)) {
        CheckDataFiles(env, option, own, e, options, claimed, claim);
        continue;
      }
      writers[e] = QualityWriter(env, files, own[e], claimed);
      if (writers[e] != nullptr) continue;  // the option writes nothing there
      std::string example;
      for (const TClaimed& other : claimed) {
        if (DatedNamesOverlap(env, own[e], other.Pattern, &example)) {
          Refuse(claim, {&option, &files}, {&options[other.Option], other.Files}, example);
          break;
        }
      }
    }
    // A refused option adds nothing to `claimed` and keeps writer indices of -1.
    if (!claim.Refusal.empty()) continue;
    std::vector<TClaimed> accepted;
    for (size_t e = 0; e < own.size(); ++e) {
      const TWrittenFiles& files = option.Files[e];
      const TClaimed* writer = writers[e];
      if (writer == nullptr) {
        // Moving is fine here: own[e] is read again below only when a writer exists, which is the
        // other branch.
        accepted.push_back({k, &files, std::move(own[e])});
        continue;
      }
      const int index = static_cast<int>(writer->Option);
      if (files.Role == TWrittenFiles::TRole::kGoesQualityLog) claim.GoesQualityWriter = index;
      if (files.Role == TWrittenFiles::TRole::kRtuQualityLog) claim.RtuQualityWriter = index;
      std::string example;
      // Called only to fill in an example name for the notice; the names are already known to
      // coincide.
      DatedNamesOverlap(env, own[e], writer->Pattern, &example);
      AddLine(claim.Notice,
              FormatText("Storage option \"%p\" leaves its %p to storage option \"%p\", which "
                         "writes the same files (for example \"%p\").",
                         option.Name, WrittenFilesRoleText(files.Role),
                         options[writer->Option].Name, example));
    }
    // Sets join `claimed` only after the whole option passes, so an option is never compared with
    // its own sets through that list.
    for (TClaimed& files : accepted) claimed.push_back(std::move(files));
  }
  return claims;
}

}  // namespace qv
