/*
 * Runs a python3 web server for tests that need real HTTP and steers it through files in one
 * shared folder. The constructor writes the embedded script there and starts it; the script binds
 * a free port and prints it, which is how the C++ side learns where to send requests. After that
 * the two sides meet only in the folder: the script appends queries and _held marks, while the
 * test puts down answer files and _release marks. The folder must exist before construction and
 * stay while the server runs.
 */
#include "http_server.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <vector>

#include <fmt/format.h>

namespace qor::test {

namespace {

constexpr const char* kScript = R"PY(
import http.server, os, sys, time, urllib.parse

folder = sys.argv[1]

def read(name):
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None
    with open(path, "rb") as f:
        return f.read()

def hold(name):
    # Until the test releases it; a minute at most, should it never.
    with open(os.path.join(folder, name + "_held"), "a") as f:
        f.write("held\n")
    for i in range(6000):
        if os.path.exists(os.path.join(folder, name + "_release")):
            return
        time.sleep(0.01)

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", location=None):
        self.send_response(code)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        try:
            if parts[0] == "status":
                self.answer(int(parts[1]))
            elif parts[0] == "redirect":
                self.answer(int(parts[1]), location="/status/200")
            elif parts[0] == "delay":
                time.sleep(int(parts[1]) / 1000.0)
                self.answer(int(parts[2]))
            elif parts[0] == "hold":
                hold("hold")
                self.answer(int(parts[1]))
            elif url.path == "/sw/api.php":
                with open(os.path.join(folder, "queries"), "a") as f:
                    f.write(url.query + "\n")
                delay = read("answer_delay")
                if delay:
                    time.sleep(int(delay) / 1000.0)
                if read("answer_hold") is not None:
                    hold("answer")
                body = read("answer")
                self.answer(404) if body is None else self.answer(200, body)
            elif parts[0] == "wiki" and len(parts) == 2:
                body = read("wiki_" + parts[1])
                self.answer(404) if body is None else self.answer(200, body)
            elif parts[0] == "file" and len(parts) == 2:
                body = read(parts[1])
                self.answer(404) if body is None else self.answer(200, body)
            else:
                self.answer(404)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = handle_any
    do_HEAD = handle_any

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print("PORT", server.server_address[1], flush=True)
server.serve_forever()
)PY";

}  // namespace

// Looks for the program without running it, so the port can still be 0 after a true here.
bool THttpServer::Available() {
  return !FindProgram("python3").empty();
}

THttpServer::THttpServer(TMainThreadService& Main, const std::string& Folder) : FFolder(Folder) {
  if (!Available()) return;
  const std::string script = FFolder + "/http_server.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before python opens it.
  std::ofstream(script) << kScript;
  FPort = StartPythonServer(Main, FServer, {script, FFolder});
}

THttpServer::~THttpServer() {
  // The script serves forever and does not end by itself, so it has to be stopped here.
  FServer.Stop();
}

std::string THttpServer::Url(const std::string& Path) const {
  return fmt::format("http://127.0.0.1:{}{}", FPort, Path);
}

std::string THttpServer::Queries() const {
  // Before the first query the file does not exist; the stream then reads nothing and the result
  // is empty.
  std::ifstream in(FFolder + "/queries", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool THttpServer::Held(const std::string& Name) const {
  // The mark is not removed, so this stays true after the release.
  return ::access((FFolder + "/" + Name + "_held").c_str(), F_OK) == 0;
}

void THttpServer::Release(const std::string& Name) const {
  // Opening the stream creates the empty file, and its existence is the whole signal. It stays
  // there, so later requests held under the same name pass at once.
  std::ofstream(FFolder + "/" + Name + "_release");
}

std::string FindProgram(const std::string& Name) {
  // These come before PATH, so /usr/bin/python3 wins over another one that PATH lists first.
  std::vector<std::string> folders = {"/usr/bin", "/usr/local/bin", "/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream list(path);
    for (std::string folder; std::getline(list, folder, ':');) folders.push_back(folder);
  }
  for (const auto& folder : folders) {
    const std::string candidate = folder + "/" + Name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

int StartPythonServer(TMainThreadService& Main, TDosThreadCont& Server,
                      const std::vector<std::string>& Arguments) {
  // Shared with the callback, which stays installed while the server runs on after this function
  // has returned.
  auto output = std::make_shared<std::string>();
  Server.GetEvents()->OnOutput = [output](TDosThread*, const std::string& text, void*, int kind) {
    // Text is collected because the PORT line may come in pieces; pieces that begin with "Thread "
    // are left out.
    if (kind == cDosOutputText && text.rfind("Thread ", 0) != 0) *output += text;
  };
  // Unbuffered output, so that what the script prints reaches the pipe at once.
  std::vector<std::string> arguments = {"-u"};
  arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
  Server.Run(FindProgram("python3"), arguments, 0);
  int port = 0;
  Main.PumpUntil(
      [&] {
        const auto at = output->find("PORT ");
        // Waits for the line end too: with "PORT 54" received and "321" still to come, the port
        // would be read as 54.
        if (at == std::string::npos || output->find('\n', at) == std::string::npos) return false;
        port = std::atoi(output->c_str() + at + 5);
        return true;
      },
      30000);
  return port;
}

int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The zeroed address leaves the port at 0, which makes bind choose a free one; getsockname then
  // reads it back. The socket never listens, and closing it gives the port up again.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace qor::test
