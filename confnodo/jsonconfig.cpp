#include "confnodo/jsonconfig.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>

#include "platform/console/cp437.h"

namespace {

using Json = nlohmann::ordered_json;  // the members in the order of the dialogs

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// A text of the image as a JSON string: each character as its glyph, but a control
// character as itself, which the JSON text then escapes; read back, it is the same byte.
std::string JsonText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 0x20 || code == 0x7F) out += c;
    else out += Cp437GlyphUtf8(code);
  }
  return out;
}

// A value as the setting shows it (code page 437), typed by the kind of setting.
Json JsonValue(const Setting& setting, const std::string& shown) {
  switch (setting.shown) {
    case Setting::Shown::Number: return std::stoll(shown);
    case Setting::Shown::Flag: return shown == "SI";
    case Setting::Shown::Text: break;
  }
  return JsonText(shown);
}

// The text of an object: indented as --show --json is, and no control raw.
std::string JsonDocument(const Json& object) {
  std::string out = object.dump(2);
  // The one control the library writes as it is.
  std::string safe;
  for (char c : out) safe += c == '\x7F' ? std::string("\\u007f") : std::string(1, c);
  return safe + "\n";
}

// The input read through this iterator, which notes how far the parser has read: the
// line of a member's name is where the parser stands when it hands the name over.
struct TrackedInput {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at;
  const char** farthest;

  reference operator*() const { return *at; }
  TrackedInput& operator++() {
    *farthest = ++at;
    return *this;
  }
  TrackedInput operator++(int) {
    TrackedInput before = *this;
    ++*this;
    return before;
  }
  bool operator==(const TrackedInput& other) const { return at == other.at; }
  bool operator!=(const TrackedInput& other) const { return at != other.at; }
};

// Takes the events of the parser: one object of names and plain values.
class AssignmentReader {
 public:
  AssignmentReader(AssignmentList& list, std::string_view text, const std::string& fileName, const char** farthest)
      : list_(list), text_(text), file_(fileName), farthest_(farthest) {}

  bool null() { return Value("null", "null"); }
  bool boolean(bool value) { return Value(value ? "SI" : "NO", value ? "true" : "false", Setting::Shown::Flag); }
  bool number_integer(std::int64_t value) { return Number(std::to_string(value)); }
  bool number_unsigned(std::uint64_t value) { return Number(std::to_string(value)); }
  bool number_float(double, const std::string& raw) {
    // Digits alone that a 64-bit integer cannot hold are still an integer: the field
    // refuses them as too long.
    if (raw.find_first_of(".eE") == std::string::npos) return Number(raw);
    return Value(raw, raw, Setting::Shown::Number, "non \x8A un numero intero");
  }
  bool string(std::string& value) { return Value(value, value, Setting::Shown::Text); }
  bool binary(Json::binary_t&) { return Value("", "?"); }

  bool start_object(std::size_t) { return Open("{...}"); }
  bool end_object() { return Close(); }
  bool start_array(std::size_t) { return Open("[...]"); }
  bool end_array() { return Close(); }

  bool key(std::string& name) {
    if (depth_ == 1) {
      name_ = name;
      line_ = LineAt(static_cast<std::size_t>(*farthest_ - text_.data()));
    }
    return true;
  }

  bool parse_error(std::size_t position, const std::string& lastToken, const nlohmann::detail::exception&) {
    // The position counts the characters read, the one that failed included.
    const std::size_t at = position > 0 ? position - 1 : 0;
    list_.malformed.push_back(Place(LineAt(at)).Text("non \x8A JSON valido, a: ").Name(lastToken));
    return false;
  }

 private:
  ConsoleLine Place(int line) const {
    ConsoleLine place = ErrorLine();
    place.Name(file_).Text(":" + std::to_string(line) + ": ");
    return place;
  }

  // Offsets only grow as the parser reads on: the count goes on from the last one.
  int LineAt(std::size_t offset) {
    for (; counted_ < offset && counted_ < text_.size(); ++counted_) countedLines_ += text_[counted_] == '\n' ? 1 : 0;
    return countedLines_;
  }

  bool Number(const std::string& digits) { return Value(digits, digits, Setting::Shown::Number); }

  // A member's value: its text as the setting takes it, its text as the messages show
  // it, and the kind of setting it is for.
  bool Value(const std::string& value, const std::string& shown, std::optional<Setting::Shown> kind = {},
             std::string why = {}) {
    if (depth_ == 0) return TopLevelIsNoObject();
    if (depth_ > 1) return true;  // inside a value already refused
    Assignment a{name_, value, file_, line_, false, std::move(why), list_.layer};
    const Setting* setting = FindSetting(name_);
    if (setting != nullptr && kind != setting->shown) {
      a.value = shown;
      a.refusal = Expected(setting->shown);
    }
    list_.assignments.push_back(std::move(a));
    return true;
  }

  static std::string Expected(Setting::Shown kind) {
    switch (kind) {
      case Setting::Shown::Number: return "in JSON dev'essere un numero intero";
      case Setting::Shown::Flag: return "in JSON dev'essere true o false";
      case Setting::Shown::Text: break;
    }
    return "in JSON dev'essere un testo";
  }

  bool Open(const char* shown) {
    if (depth_ == 1) Value("", shown);
    ++depth_;
    return true;
  }
  bool Close() {
    --depth_;
    return true;
  }

  bool TopLevelIsNoObject() {
    list_.malformed.push_back(Place(1).Text("non \x8A un oggetto JSON"));
    return false;
  }

  AssignmentList& list_;
  std::string_view text_;
  const std::string& file_;
  const char** farthest_;
  int depth_ = 0;
  std::string name_;
  int line_ = 0;
  std::size_t counted_ = 0;  // the characters whose line ends are counted
  int countedLines_ = 1;
};

}  // namespace

std::string JsonConfig(const std::vector<const Setting*>& settings) {
  Json object = Json::object();
  for (const Setting* s : settings) object[s->name] = JsonValue(*s, ShownValue(*s));
  return JsonDocument(object);
}

std::string JsonChangeReport(const std::vector<ValueChange>& changes) {
  Json changed = Json::object();
  for (const ValueChange& c : changes)
    changed[c.setting->name] = {{"old", JsonValue(*c.setting, c.before)}, {"new", JsonValue(*c.setting, c.after)}};
  Json report = Json::object();
  report["changed"] = !changes.empty();
  report["changes"] = changed;
  return JsonDocument(report);
}

bool IsJsonInput(std::string_view text) {
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) text.remove_prefix(ByteOrderMark.size());
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '{';
}

void AddJsonAssignments(AssignmentList& list, std::string_view text, const std::string& fileName) {
  if (text.substr(0, ByteOrderMark.size()) == ByteOrderMark) text.remove_prefix(ByteOrderMark.size());
  const char* farthest = text.data();
  AssignmentReader reader(list, text, fileName, &farthest);
  const TrackedInput begin{text.data(), &farthest}, end{text.data() + text.size(), &farthest};
  Json::sax_parse(begin, end, &reader);
}
