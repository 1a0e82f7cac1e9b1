/*
 * Resolves the libcurl functions at run time and hands callers one shared table of their pointers.
 * The first request does the loading and libcurl's global initialisation; the outcome, good or
 * bad, is kept, so a failed load is not tried again.
 */
#include "comm/curl_library.h"

#include "foundation/shared_library.h"

namespace qor {

namespace {

struct TLoaded {
  TCurlLibrary Library;
  std::string Error;  // empty when the library is usable
};

TLoaded Load() {
  TLoaded loaded;
  TSharedLibrary library(QOR_CURL_LIBRARY);
  TCurlLibrary& l = loaded.Library;
  // Not part of the table, because it is called only here, before a caller can get the other
  // functions.
  decltype(&curl_global_init) globalInit = nullptr;
  library.Resolve("curl_global_init", globalInit);
  library.Resolve("curl_easy_init", l.EasyInit);
  library.Resolve("curl_easy_setopt", l.EasySetopt);
  library.Resolve("curl_easy_getinfo", l.EasyGetinfo);
  library.Resolve("curl_easy_perform", l.EasyPerform);
  library.Resolve("curl_easy_strerror", l.EasyStrerror);
  library.Resolve("curl_easy_cleanup", l.EasyCleanup);
  library.Resolve("curl_multi_init", l.MultiInit);
  library.Resolve("curl_multi_add_handle", l.MultiAddHandle);
  library.Resolve("curl_multi_remove_handle", l.MultiRemoveHandle);
  library.Resolve("curl_multi_perform", l.MultiPerform);
  library.Resolve("curl_multi_poll", l.MultiPoll);
  library.Resolve("curl_multi_info_read", l.MultiInfoRead);
  library.Resolve("curl_multi_strerror", l.MultiStrerror);
  library.Resolve("curl_multi_wakeup", l.MultiWakeup);
  library.Resolve("curl_multi_cleanup", l.MultiCleanup);
  // Tested before globalInit is called, since that pointer may still be null after a failed
  // lookup.
  if (!library.Error().empty()) {
    loaded.Error = "The HTTP library cannot be loaded: " + library.Error();
  } else if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    loaded.Error = "The HTTP library cannot be started";
  }
  return loaded;
}

}  // namespace

// Null on failure, with the reason in Error unless that is null; on success Error keeps its old
// text.
const TCurlLibrary* CurlLibrary(std::string* Error) {
  // Loaded once, by whichever thread comes first; the others wait for it.
  static const TLoaded loaded = Load();
  if (!loaded.Error.empty()) {
    if (Error != nullptr) *Error = loaded.Error;
    return nullptr;
  }
  return &loaded.Library;
}

}  // namespace qor
