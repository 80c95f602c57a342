#pragma once
// The fixed lines of the built-in ignore lists, each list in its order of
// addition, exactly as written: letter case, repeats and the spaces at either
// end belong to the entries.
#include <span>

namespace ignore_list_data {

using TLines = std::span<const char16_t* const>;

TLines RawIgnoreKeys();
TLines KeyIgnoreWords();
// The full-data list at every level, and the lines added at the safest level only.
TLines FullDataAll();
TLines FullDataSafest();
// The full-path list at every level, at the safest level only, at the two
// safer levels, and on Windows 7 and 8 only.
TLines FullPathAll();
TLines FullPathSafest();
TLines FullPathSafestDefault();
TLines FullPathWin7();
// The entry-value list, at the two safer levels.
TLines EntryValue();
// The keys a crawl with limited lists does not skip (under every root).
TLines LimitedListExceptions();
// The keys the system health check skips besides the verified ignore keys.
TLines SysHealthCheckKeys();

}  // namespace ignore_list_data
