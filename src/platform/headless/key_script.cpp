/*
 * Turns key-script text into a flat list of ScriptEvent records for the headless host to play
 * back. parse_key_script walks the text one character at a time and skips blanks and # comments.
 * Each quoted string or lone character goes to add_text, which makes one Keys event per byte. Each
 * <...> body goes to parse_bracket, which first tries the mouse, Busy and Snap forms, then break
 * and close, and finally modifier prefixes, a *N repeat and a key-name lookup. Events are appended
 * to the caller's vector, and each one carries the line its token began on.
 */
#include "platform/headless/key_script.h"

#include <cctype>
#include <charconv>
#include <sstream>

#include "platform/bios_keys.h"

namespace veldra::platform {

namespace {

// Compares only as many characters as the prefix has, ignoring case. A string shorter than the
// prefix fails.
bool starts_with_nocase(const std::string& s, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i]; ++i)
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) !=
                             std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// A leading '+' is stepped over by hand because std::from_chars does not accept one. The whole
// string must be used, so "", "3x" and "1 2" all fail.
bool parse_int(const std::string& s, int& out) {
  const char* first = s.data();
  const char* last = s.data() + s.size();
  if (first != last && *first == '+') ++first;
  auto [ptr, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && ptr == last;
}

bool parse_bracket(const std::string& body, std::vector<ScriptEvent>& events, std::string& why) {
  std::istringstream words(body);
  std::string head;
  words >> head;
  ScriptEvent e;
  if (head == "MouseLeft" || head == "MouseRight" || head == "MouseMiddle") {
    e.kind = ScriptEvent::Kind::MouseButton;
    e.button = head == "MouseLeft" ? 0 : head == "MouseRight" ? 1 : 2;
    events.push_back(e);
    return true;
  }
  if (head == "MouseMove") {
    std::string dx, dy, rest;
    words >> dx >> dy;
    // A third word, as in <MouseMove 1 2 3>, is refused just like a missing or non-numeric one.
    if (!parse_int(dx, e.dx) || !parse_int(dy, e.dy) || (words >> rest)) {
      why = "<MouseMove DX DY> needs two whole numbers";
      return false;
    }
    e.kind = ScriptEvent::Kind::MouseMove;
    events.push_back(e);
    return true;
  }
  if (head == "Busy") {
    std::string n;
    words >> n;
    if (!parse_int(n, e.count) || e.count < 1) {
      why = "<Busy N> needs a whole number of at least 1";
      return false;
    }
    e.kind = ScriptEvent::Kind::Busy;
    events.push_back(e);
    return true;
  }
  if (head == "Snap") {
    std::string rest;
    // The file name is the rest of the body with its leading blanks removed, so a name may contain
    // spaces.
    std::getline(words, rest);
    const std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string::npos) {
      why = "<Snap FILE> needs a file name";
      return false;
    }
    e.kind = ScriptEvent::Kind::Snap;
    e.file = rest.substr(start);
    events.push_back(e);
    return true;
  }
  std::string extra;
  // The forms that take arguments have been handled above, so from here on any second word, as in
  // <Enter x>, makes the key unknown.
  if (words >> extra) {
    why = "unknown key <" + body + ">";
    return false;
  }
  // This test comes before modifier stripping, so <Ctrl-Break> is the break request and not Ctrl
  // applied to a key named Break.
  if (head == "Ctrl-Break" || head == "Close") {
    e.kind = head == "Close" ? ScriptEvent::Kind::Close : ScriptEvent::Kind::Break;
    events.push_back(e);
    return true;
  }
  // Modifiers, the name, and a repeat count.
  std::string name = head;
  std::uint8_t modifiers = 0;
  for (;;) {
    // The loop strips prefixes in any order and any number, so <Ctrl-Shift-X> sets both bits. The
    // length test keeps a bare "Shift-" whole, so it goes to the name lookup as it is.
    if (name.size() > 6 && starts_with_nocase(name, "Shift-")) {
      modifiers |= kModShift;
      name = name.substr(6);
    } else if (name.size() > 5 && starts_with_nocase(name, "Ctrl-")) {
      modifiers |= kModCtrl;
      name = name.substr(5);
    } else if (name.size() > 4 && starts_with_nocase(name, "Alt-")) {
      modifiers |= kModAlt;
      name = name.substr(4);
    } else {
      break;
    }
  }
  int count = 1;
  const std::size_t star = name.rfind('*');
  // Only a '*' with text on both sides counts as a repeat. <Right*3> gives name "Right" and count
  // 3, while "*" alone or "Right*" is looked up unchanged.
  if (star != std::string::npos && star > 0 && star + 1 < name.size()) {
    if (!parse_int(name.substr(star + 1), count) || count < 1 || count > kMaxRepeat) {
      why = "repeat count in <" + body + "> must be 1 to " + std::to_string(kMaxRepeat);
      return false;
    }
    name = name.substr(0, star);
  }
  const auto key = key_for_name(name, modifiers);
  if (!key) {
    why = "unknown key <" + body + ">";
    return false;
  }
  e.kind = ScriptEvent::Kind::Keys;
  e.key = key->key;
  e.shift = key->shift;
  e.count = count;
  events.push_back(e);
  return true;
}

// Iterates as unsigned char so bytes above 127 reach key_for_char unchanged. Each event keeps the
// default Keys kind and a count of 1.
void add_text(const std::string& text, std::vector<ScriptEvent>& events) {
  for (unsigned char c : text) {
    const BiosKey key = key_for_char(c);
    ScriptEvent e;
    e.key = key.key;
    e.shift = key.shift;
    events.push_back(e);
  }
}

}  // namespace

bool parse_key_script(const std::string& text, std::vector<ScriptEvent>& events, std::string& error) {
  int line = 1;
  std::size_t i = 0;
  // Events already in the vector before the call are not touched; only those appended from here on
  // get line numbers.
  std::size_t numbered = events.size();
  auto fail = [&](const std::string& why) {
    error = "key script line " + std::to_string(line) + ": " + why;
    return false;
  };
  // If parsing fails partway, the events appended before the bad token stay in the vector.
  while (i < text.size()) {
    const int token_line = line;
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == '"') {
      std::string chars;
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        if (text[i] == '\n') ++line;
        chars.push_back(text[i++]);
      }
      if (i >= text.size()) return fail("text without its closing quote");
      ++i;
      add_text(chars, events);
    } else if (c == '<') {
      // The body runs to the first '>', so a '>' cannot appear inside brackets.
      const std::size_t close = text.find('>', i + 1);
      if (close == std::string::npos) return fail("'<' without '>'");
      std::string why;
      if (!parse_bracket(text.substr(i + 1, close - i - 1), events, why)) return fail(why);
      i = close + 1;
    } else {
      std::string word;
      // A bare word stops at a blank or at the start of another token, so Q<Enter> is the key Q
      // followed by Enter.
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '<' &&
             text[i] != '"' && text[i] != '#')
        word.push_back(text[i++]);
      if (word.size() > 1)
        return fail("'" + word + "' is neither \"text\" nor <Key>; write \"" + word + "\" to type it, or <" +
                    word + "> for a named key");
      add_text(word, events);
    }
    // Each event appended by this token gets the line where the token started, so a quoted string
    // that spans lines reports its first line. Blanks and comments add no events.
    for (; numbered < events.size(); ++numbered) events[numbered].line = token_line;
  }
  return true;
}

}  // namespace veldra::platform
