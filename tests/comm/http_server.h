#pragma once

// A small HTTP server on 127.0.0.1 (python3's), answering GET and HEAD from fixed rules:
//   /status/N          status N, empty body
//   /redirect/N        status N with Location /status/200
//   /delay/MS/N        status N after MS milliseconds
//   /hold/N            status N once the test has released "hold" (Held, Release)
//   /sw/api.php?...    the file "answer" of the server's folder (404 without it), after the
//                      milliseconds in "answer_delay" when present and, while the file
//                      "answer_hold" is present, once the test has released "answer"; each query
//                      line is appended to "queries"
//   /file/NAME         the file NAME of the server's folder
//   /wiki/ID           the file "wiki_ID" of the server's folder
// Tests skip where python3 is missing.

#include <string>
#include <vector>

#include "foundation/console_runner.h"
#include "foundation/main_thread.h"

namespace qor::test {

class THttpServer {
 public:
  // Serves from Folder (made by the test); Port() is 0 when the server did not start.
  THttpServer(TMainThreadService& Main, const std::string& Folder);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  static bool Available();
  int Port() const { return FPort; }
  std::string Url(const std::string& Path) const;
  // The queries the update path saw, one a line.
  std::string Queries() const;
  // A request held under Name ("hold", "answer") has reached the server; Release lets every
  // such request go on.
  bool Held(const std::string& Name) const;
  void Release(const std::string& Name) const;
  // The thread that runs the server (it stays while the server runs).
  const TThread* Thread() const { return FServer.GetThread(); }

 private:
  std::string FFolder;
  TDosThreadCont FServer;
  int FPort = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();

// The program Name from the usual folders or PATH; empty when there is none.
std::string FindProgram(const std::string& Name);

// Runs a python3 server script in Server (Arguments start with the script) and waits, bounded,
// for the line "PORT n" it prints once it listens: n, or 0 when it did not start.
int StartPythonServer(TMainThreadService& Main, TDosThreadCont& Server,
                      const std::vector<std::string>& Arguments);

}  // namespace qor::test
