#include "comm/curl_library.h"

#include <dlfcn.h>

namespace qor {

namespace {

struct TLoaded {
  TCurlLibrary Library;
  std::string Error;  // empty when the library is usable
};

template <typename T>
bool Resolve(void* Handle, const char* Name, T& Entry, std::string& Error) {
  Entry = reinterpret_cast<T>(dlsym(Handle, Name));
  if (Entry == nullptr && Error.empty()) Error = std::string("libcurl lacks ") + Name;
  return Entry != nullptr;
}

TLoaded Load() {
  TLoaded loaded;
  std::string& error = loaded.Error;
  // The library stays loaded for the process's life: requests may run until its end.
  void* handle = dlopen(QOR_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = std::string("The HTTP library cannot be loaded: ") + (why != nullptr ? why : "");
    return loaded;
  }
  TCurlLibrary& l = loaded.Library;
  decltype(&curl_global_init) globalInit = nullptr;
  Resolve(handle, "curl_global_init", globalInit, error);
  Resolve(handle, "curl_easy_init", l.EasyInit, error);
  Resolve(handle, "curl_easy_setopt", l.EasySetopt, error);
  Resolve(handle, "curl_easy_getinfo", l.EasyGetinfo, error);
  Resolve(handle, "curl_easy_perform", l.EasyPerform, error);
  Resolve(handle, "curl_easy_strerror", l.EasyStrerror, error);
  Resolve(handle, "curl_easy_cleanup", l.EasyCleanup, error);
  Resolve(handle, "curl_multi_init", l.MultiInit, error);
  Resolve(handle, "curl_multi_add_handle", l.MultiAddHandle, error);
  Resolve(handle, "curl_multi_remove_handle", l.MultiRemoveHandle, error);
  Resolve(handle, "curl_multi_perform", l.MultiPerform, error);
  Resolve(handle, "curl_multi_poll", l.MultiPoll, error);
  Resolve(handle, "curl_multi_info_read", l.MultiInfoRead, error);
  Resolve(handle, "curl_multi_strerror", l.MultiStrerror, error);
  Resolve(handle, "curl_multi_wakeup", l.MultiWakeup, error);
  Resolve(handle, "curl_multi_cleanup", l.MultiCleanup, error);
  if (error.empty() && globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
    error = "The HTTP library cannot be started";
  }
  return loaded;
}

}  // namespace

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
