#include "tools/setup_file.h"

#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "platform/env/posix_env.h"
#include "setup/record_fields.h"
#include "setup/setup_records.h"
#include "setup/storage_option_setup.h"
#include "text/text_helpers.h"
#include "tools/setup_file_text.h"

namespace qv {

// One section being read: takes its lines, and ends into the setup.
class TSetupFileSection {
 public:
  virtual ~TSetupFileSection() = default;
  // False and `error` when the line does not fit the section.
  virtual bool Take(std::string_view key, std::string_view value, std::string& error) = 0;
  virtual void End() = 0;
};

namespace {

// A record section: fields by name, or "Answer = null".
template <class R>
class RecordSection : public TSetupFileSection {
 public:
  RecordSection(R record, TSetupRecordAnswer& target, std::function<TSetupArray(R&)> to_array)
      : record_(std::move(record)), target_(target), to_array_(std::move(to_array)) {}
  bool Take(std::string_view key, std::string_view value, std::string& error) override {
    if (SameText(key, "Answer")) {
      null_ = SameText(value, "null");
      if (null_ || SameText(value, "record")) return true;
      error = "Answer must be null or record";
      return false;
    }
    if (SetRecordField(record_, key, value)) return true;
    error = "no field \"" + std::string(key) + "\" takes \"" + std::string(value) + "\"";
    return false;
  }
  void End() override {
    target_ = null_ ? TSetupRecordAnswer() : TSetupRecordAnswer(to_array_(record_));
  }

 private:
  R record_;
  TSetupRecordAnswer& target_;
  std::function<TSetupArray(R&)> to_array_;
  bool null_ = false;
};

template <class R>
std::unique_ptr<TSetupFileSection> MakeRecordSection(R record, TSetupRecordAnswer& target) {
  return std::make_unique<RecordSection<R>>(std::move(record), target,
                                            [](R& r) { return RecordToArray(r); });
}

// A section of single values; `prefix` is put before each key.
class ValueSection : public TSetupFileSection {
 public:
  ValueSection(std::map<std::string, std::string>& values, std::string prefix)
      : values_(values), prefix_(std::move(prefix)) {}
  bool Take(std::string_view key, std::string_view value, std::string&) override {
    values_[UpperCase(prefix_ + std::string(key))] = std::string(value);
    return true;
  }
  void End() override {}

 private:
  std::map<std::string, std::string>& values_;
  std::string prefix_;
};

// A record at its defaults, stamped `made`.
template <class R>
R Defaults(TimeValue made) {
  R record;
  record.TimeStamp = made;
  return record;
}

}  // namespace

TSetupFile::TSetupFile() : made_(PosixEnv()->Now()) {
  records_[TSetupMethod::kGeneralSetup] = RecordToArray(Defaults<TGeneralSetup>(made_));
  records_[TSetupMethod::kVUZUvororSetup] = RecordToArray(Defaults<TVUZUvororSetup>(made_));
  records_[TSetupMethod::kDecoderSetup] = RecordToArray(Defaults<TDecoderSetup>(made_));
  records_[TSetupMethod::kDataServerSetup] = RecordToArray(Defaults<TDataServerSetup>(made_));
  records_[TSetupMethod::kZLinkSetup] = RecordToArray(Defaults<TZLinkSetup>(made_));
  values_["SETUPLOAD"] = "OK";
}

std::unique_ptr<TSetupFileSection> TSetupFile::OpenSection(std::string_view kind,
                                                           const std::string& name) {
  auto record = [&](TSetupMethod method, auto defaults) {
    return MakeRecordSection(std::move(defaults), records_[method]);
  };
  if (SameText(kind, "General")) {
    return record(TSetupMethod::kGeneralSetup, Defaults<TGeneralSetup>(made_));
  }
  if (SameText(kind, "RtuServer")) {
    return record(TSetupMethod::kVUZUvororSetup, Defaults<TVUZUvororSetup>(made_));
  }
  if (SameText(kind, "Decoder")) {
    return record(TSetupMethod::kDecoderSetup, Defaults<TDecoderSetup>(made_));
  }
  if (SameText(kind, "DataServer")) {
    return record(TSetupMethod::kDataServerSetup, Defaults<TDataServerSetup>(made_));
  }
  if (SameText(kind, "ZLink")) {
    return record(TSetupMethod::kZLinkSetup, Defaults<TZLinkSetup>(made_));
  }
  if (SameText(kind, "Mux")) {
    TMuxSetup mux = Defaults<TMuxSetup>(made_);
    mux.Name = name;
    return MakeRecordSection(std::move(mux), muxes_[UpperCase(name)]);
  }
  if (SameText(kind, "StorageOption") && !name.empty()) {
    return MakeRecordSection(DefaultRuraDodudGroupSetup(name, made_), options_[UpperCase(name)]);
  }
  if (SameText(kind, "Values") && name.empty()) {
    return std::make_unique<ValueSection>(values_, "");
  }
  if (SameText(kind, "Sensor") && !name.empty()) {
    return std::make_unique<ValueSection>(values_, "Sensor:" + name + ",");
  }
  if (SameText(kind, "Station") && !name.empty()) {
    return std::make_unique<ValueSection>(values_, "STATION:" + name + ",");
  }
  return nullptr;
}

bool TSetupFile::Load(const std::string& path, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = path + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  return Parse(text.str(), path, error);
}

bool TSetupFile::Parse(std::string_view text, std::string_view origin, std::string& error) {
  TSetupFile next;
  std::unique_ptr<TSetupFileSection> section;
  int line_number = 0;
  auto fail = [&](const std::string& what) {
    error = std::string(origin) + ":" + std::to_string(line_number) + ": " + what;
    return false;
  };
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = TrimLine(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail("a section header ends with ]");
      if (section) section->End();
      std::string_view header = TrimLine(line.substr(1, line.size() - 2));
      std::string_view kind = header.substr(0, header.find(' '));
      std::string name(kind.size() < header.size() ? TrimLine(header.substr(kind.size())) : "");
      section = next.OpenSection(kind, name);
      if (!section) return fail("unknown section [" + std::string(header) + "]");
      continue;
    }
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail("a line reads name = value");
    if (!section) return fail("a value before the first section");
    std::string what;
    if (!section->Take(TrimLine(line.substr(0, equals)),
                       UnquoteSetupValue(TrimLine(line.substr(equals + 1))), what)) {
      return fail(what);
    }
  }
  if (section) section->End();
  *this = std::move(next);
  return true;
}

TSetupRecordAnswer TSetupFile::Record(TSetupMethod method, std::string_view name) const {
  const std::map<std::string, TSetupRecordAnswer>* named =
      method == TSetupMethod::kMuxSetup              ? &muxes_
      : method == TSetupMethod::kRuraDodudGroupSetup ? &options_
                                                     : nullptr;
  if (named == nullptr) {
    auto it = records_.find(method);
    return it == records_.end() ? TSetupRecordAnswer() : it->second;
  }
  auto it = named->find(UpperCase(name));
  if (it == named->end() && method == TSetupMethod::kMuxSetup) it = named->find("");
  return it == named->end() ? TSetupRecordAnswer() : it->second;
}

std::string TSetupFile::Value(std::string_view key) const {
  auto it = values_.find(UpperCase(key));
  return it == values_.end() ? "ERROR" : it->second;
}

void TSetupFile::SetValue(std::string_view key, std::string_view value) {
  values_[UpperCase(key)] = std::string(value);
}

}  // namespace qv
