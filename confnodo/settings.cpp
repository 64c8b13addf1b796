#include "confnodo/settings.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

#include "common/texttolong.h"
#include "forms/fieldrules.h"

namespace {

constexpr std::string_view PortTextNames[PortTextCount] = {
    "clock", "baud", "txdelay", "txdecay", "txinfradelay", "txrandommin", "txrandommax",
    "ignoredcd", "kiss", "frack", "watchdog", "maxframe",
};

std::vector<Setting> BuildSettings() {
  using P = Setting::Place;
  using S = Setting::Shown;
  std::vector<Setting> all;
  all.push_back({"call", P::CallSign, 0, 0, CallSignField, S::Text, "Identit\x85: Call, Alias, Pwd, CPU Speed"});
  all.push_back({"alias", P::Alias, 0, 0, AliasField, S::Text, {}});
  for (int i = 0; i < 5; ++i) all.push_back({"key" + std::to_string(i + 1), P::KeyDigit, i, 0, KeyDigitField, S::Number, {}});
  all.push_back({"cpu_speed", P::Speed, 0, 0, SpeedField, S::Number, {}});
  static const std::string PortGroups[PortCount] = {"Porta 1", "Porta 2", "Porta 3", "Porta 4"};
  for (int p = 0; p < PortCount; ++p) {
    for (int n = 0; n < PortTextCount; ++n) {
      const ConfigField field = PortFields[n].field;
      S shown = n == IgnoreDcdText || n == KissText ? S::Flag : S::Number;
      all.push_back({"port" + std::to_string(p + 1) + "." + std::string(PortTextNames[n]), P::Port, p, n, field, shown,
                     n == 0 ? std::string_view(PortGroups[p]) : std::string_view()});
    }
  }
  for (int i = 0; i < 4; ++i)
    all.push_back({"transparent" + std::to_string(i + 1), P::TransparentCall, i, 0, TransparentCallField, S::Text,
                   i == 0 ? "Calls trasparenti per KISS" : ""});
  return all;
}

// Calls f with the edit text of the setting itself.
template <typename F>
void WithEditText(const Setting& s, F f) {
  switch (s.place) {
    case Setting::Place::CallSign: f(EditTexts.CallSign); break;
    case Setting::Place::Alias: f(EditTexts.Alias); break;
    case Setting::Place::KeyDigit: f(EditTexts.KeyTexts[s.index]); break;
    case Setting::Place::Speed: f(EditTexts.SpeedText); break;
    case Setting::Place::Port: f(EditTexts.PortTexts[s.index][s.text]); break;
    case Setting::Place::TransparentCall: f(EditTexts.TransparentCalls[s.index]); break;
  }
}

std::string EditText(const Setting& s) {
  std::string text;
  WithEditText(s, [&](const auto& t) { text = t.Str(); });
  return text;
}

std::string WithoutTrailingBlanks(std::string_view text) {
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// A control character is named by its code: written as it is, it would act on the terminal.
std::string CharacterNamed(char c) {
  auto code = static_cast<unsigned char>(c);
  if (code < 0x20 || code == 0x7F) return "il carattere di codice " + std::to_string(code);
  return std::string("il carattere \"") + c + "\"";
}

Taken Refused(std::string why) { return {true, false, std::move(why)}; }

constexpr std::string_view FlagWords = "dev'essere SI o NO (o s\x8D, yes/no, true/false, on/off, 1/0)";

// A text of the setting's as the dialogs show it, without padding.
std::string Shown(const Setting& setting, const std::string& text) {
  if (setting.shown == Setting::Shown::Number) return std::to_string(TextToLong(text));
  return WithoutTrailingBlanks(text);
}

}  // namespace

const std::vector<Setting>& Settings() {
  static const std::vector<Setting> all = BuildSettings();
  return all;
}

const Setting* FindSetting(std::string_view name) {
  for (const Setting& s : Settings())
    if (s.name == name) return &s;
  return nullptr;
}

std::string ShownValue(const Setting& setting) { return Shown(setting, EditText(setting)); }

namespace {

// Levenshtein's distance: the insertions, deletions and substitutions from one to the other.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::vector<std::string> NearestNames(std::string_view name) {
  // A slip: up to a third of the name's characters, at least one, at most three.
  const std::size_t farthest = std::clamp<std::size_t>(name.size() / 3, 1, 3);
  const std::string lowered = Lowered(name);
  std::size_t best = farthest + 1;
  std::vector<std::string> nearest;
  for (const Setting& s : Settings()) {
    const std::size_t d = EditDistance(lowered, s.name);
    if (d < best) {
      best = d;
      nearest.clear();
    }
    if (d == best) nearest.push_back(s.name);
  }
  // A port's setting named without its port ("kiss", "baud"): every port's.
  if (nearest.empty())
    for (const Setting& s : Settings())
      if (const std::size_t dot = s.name.find('.'); dot != std::string::npos && s.name.substr(dot + 1) == lowered)
        nearest.push_back(s.name);
  return nearest;
}

std::string FlagWord(std::string_view value) {
  const std::string word = Lowered(value);
  // "sì" as an Italian types it: in UTF-8 as given (ì or Ì, which code page 437 lacks),
  // or in code page 437.
  for (const char* yes : {"si", "s\xC3\xAC", "s\xC3\x8C", "s\x8D", "yes", "true", "on", "1"})
    if (word == yes) return "SI";
  for (const char* no : {"no", "false", "off", "0"})
    if (word == no) return "NO";
  return std::string(value);
}

namespace {

// A value as the setting's field takes it: the text the field leaves, or why the
// field or the image's area refuses it.
struct FieldTaking {
  std::string why;  // empty when taken
  Text left;
};

FieldTaking TakenByField(const Setting& setting, std::string_view given) {
  const bool flag = setting.shown == Setting::Shown::Flag;
  const std::string word = flag ? FlagWord(given) : std::string(given);
  // A flag is SI or NO once its word is read: no other text reaches its field.
  if (flag && word != "SI" && word != "NO") return {std::string(FlagWords), {}};
  const std::string_view value = word;
  const FieldKind kind = setting.field.kind;
  const std::uint8_t width = setting.field.width;
  std::string typed;
  for (char c : value) {
    char t = TypedChar(kind, c);
    if (!TypedAsCharacter(static_cast<std::uint8_t>(c)) || !AcceptsChar(kind, t))
      return {CharacterNamed(c) + " non \x8A ammesso in questo campo", {}};
    typed += t;
  }
  // What follows a blank in the call sign is dropped, however long it is: only what
  // is kept must fit. The field itself holds the first characters up to its width.
  const bool callSign = setting.place == Setting::Place::CallSign;
  const std::size_t kept = callSign ? std::min(typed.size(), typed.find(' ')) : typed.size();
  if (typed.size() > width) typed.resize(width);
  if (kept > width) return {"\x8A pi\x97 lungo di " + std::to_string(width) + (width == 1 ? " carattere" : " caratteri"), {}};

  Text left;
  if (IsNumericKind(kind)) {
    left = LeftNumber(typed, width);
    if (typed.empty()) return {"non \x8A un numero", {}};
    // A number is never cut to what its area holds, nor taken as 0 beyond 32 bits.
    if (!AreaHolds(setting.field, left.View())) return {HeldValuesText(setting.field), {}};
    // The store would take a text that is no number as 0.
    if (!ReadLong(left)) return {"non \x8A un numero", {}};
  } else {
    left = LeftText(kind, typed, width);
  }
  return {{}, left};
}

}  // namespace

Judged JudgeValue(const Setting& setting, std::string_view value) {
  FieldTaking taking = TakenByField(setting, value);
  if (!taking.why.empty()) return {true, std::move(taking.why), {}};
  const bool callSign = setting.place == Setting::Place::CallSign;
  return {false, {}, Shown(setting, callSign ? CallSignFromField(taking.left.View()).Str() : taking.left.Str())};
}

Taken TakeValue(const Setting& setting, std::string_view value) {
  if (value == ShownValue(setting)) return {};
  FieldTaking taking = TakenByField(setting, value);
  if (!taking.why.empty()) return Refused(std::move(taking.why));

  // A value that shows as the current one leaves its text as it is.
  const std::string before = ShownValue(setting);
  bool changed = true;
  WithEditText(setting, [&](auto& text) {
    const auto saved = text;  // the whole slot: the characters past the length too
    // The call sign comes back as the dialog copies it, the characters its cut left
    // behind past the length included, so that the image gets the same bytes.
    if (setting.place == Setting::Place::CallSign)
      EditTexts.CallSign = CallSignFromField(taking.left.View());
    else
      text = taking.left;
    if (ShownValue(setting) == before) {
      text = saved;
      changed = false;
    }
  });
  return {false, changed, {}};
}
