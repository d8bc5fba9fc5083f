// The Launch Command's words.
#include "enginetalk.h"

std::vector<std::string> LaunchWords(const char* command, const std::string& path) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  // A null command reads as empty, so it yields no words.
  for (const char* c = command ? command : ""; *c; c++) {
    if (quote) {
      // Inside quotes only the same quote closes them; a backslash there is kept as it is.
      if (*c == quote) quote = 0;
      else word += *c;
    } else if (*c == ' ' || *c == '\t') {
      if (inWord) words.push_back(word), word.clear(), inWord = false;
    } else {
      inWord = true;
      // A quote starts a word even if nothing follows, so '' gives one empty word.
      if (*c == '\'' || *c == '"') quote = *c;
      else if (*c == '\\' && c[1]) word += *++c;
      else word += *c;
    }
  }
  if (inWord) words.push_back(word);
  // For example, "xdg-open -x" with path p gives xdg-open, -x, p; a blank command gives no words,
  // not the path alone.
  if (!words.empty()) words.push_back(path);
  return words;
}
