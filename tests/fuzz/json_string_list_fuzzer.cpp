// The JSON string lists ("cef_update.txt", "font_update.txt"). The launcher
// keeps only the names that pass the path check; written and read back,
// those come back unchanged.
#include <string>
#include <vector>

#include "app/util/json_util.h"
#include "app/util/safe_path.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const test_support::TempFolder& scratch = fuzz_support::Scratch();
  const std::string input = scratch.Write("list.txt", fuzz_support::InputText(data, size));
  std::vector<std::string> list;
  if (!ReadJsonStringList(input, list)) return 0;

  std::vector<std::string> kept;
  for (const std::string& name : list)
    if (IsSafeRelativePath(name)) kept.push_back(name);
  const std::string copy = scratch / "copy.txt";
  FUZZ_CHECK(WriteJsonStringList(copy, kept));
  std::vector<std::string> again;
  FUZZ_CHECK(ReadJsonStringList(copy, again));
  FUZZ_CHECK(again == kept);
  return 0;
}
