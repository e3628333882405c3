// The language-file reader: the input is a whole "<code>.ini"; every text
// it yields is then filled the way dialogs fill theirs.
#include <string>

#include "kit/skin/global_manager.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes = fuzz_support::InputText(data, size);
  ui::MultiLanguage::LoadFromText(bytes);
  for (size_t start = 0; start <= bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    if (auto entry = ui::ParseLanguageLine(bytes.substr(start, end - start))) {
      // The value is filled in literally: a placeholder inside it stays.
      const std::string text = ui::MultiLanguage::GetStringViaID(entry->first);
      const std::string filled = ui::FillPlaceholder(text, "%s%ls");
      FUZZ_CHECK(filled.size() == text.size() || filled.size() == text.size() + 3 ||
                 filled.size() == text.size() + 2);
    }
    start = end + 1;
  }
  return 0;
}
