#pragma once

// libcurl, loaded when the first HTTP request needs it rather than with the program: the library
// and the two dozen it brings along (TLS, LDAP, Kerberos, ...) cost every start tens of
// milliseconds of mapping and relocation, while most runs make no request at all.

#include <curl/curl.h>

#include <string>

namespace qor {

// The library's entry points that the downloader and the URL check use.
struct TCurlLibrary {
  decltype(&curl_easy_init) EasyInit = nullptr;
  decltype(&curl_easy_setopt) EasySetopt = nullptr;
  decltype(&curl_easy_getinfo) EasyGetinfo = nullptr;
  decltype(&curl_easy_perform) EasyPerform = nullptr;
  decltype(&curl_easy_strerror) EasyStrerror = nullptr;
  decltype(&curl_easy_cleanup) EasyCleanup = nullptr;
  decltype(&curl_multi_init) MultiInit = nullptr;
  decltype(&curl_multi_add_handle) MultiAddHandle = nullptr;
  decltype(&curl_multi_remove_handle) MultiRemoveHandle = nullptr;
  decltype(&curl_multi_perform) MultiPerform = nullptr;
  decltype(&curl_multi_poll) MultiPoll = nullptr;
  decltype(&curl_multi_info_read) MultiInfoRead = nullptr;
  decltype(&curl_multi_strerror) MultiStrerror = nullptr;
  decltype(&curl_multi_wakeup) MultiWakeup = nullptr;
  decltype(&curl_multi_cleanup) MultiCleanup = nullptr;
};

// The library, loaded and started (its global initialisation) by the first call from any thread,
// before any request can run; null when it cannot be, with Error (when given) saying why.
const TCurlLibrary* CurlLibrary(std::string* Error = nullptr);

}  // namespace qor
