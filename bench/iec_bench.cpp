// 64,000 words read and written by the IEC master over IEC 104 on loopback, with the thread's own
// timing and the launcher's one-second tick running: words per second, and the CPU that the
// master and the main thread take as a share of the wall time (the goal: under 5 %). The
// outstation runs in a child process, so its CPU is not counted. The floor is a lean 104 client
// that moves the same words against the same outstation, one block in flight, as fast as the
// loopback allows.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/iec_master.h"
#include "foundation/main_thread.h"
#include "iec_fixture.h"
#include "iec_outstation.h"

namespace {

using Clock = std::chrono::steady_clock;

// Must stay at or below 65535: ImageWord(0), the length argument of PostTransferRequest and the
// length compared after the read are 16 bits wide.
constexpr std::size_t cWords = 64000;
// 64,000 words make 1,828 full blocks and a last one of 20.
constexpr std::size_t cLeanBlock = 35;  // the words of the master's blocks on this road

// Word 0 holds the word count; the others follow their index modulo 65536, so word 1 is 10 and
// word 9363 is 65544 - 65536 = 8.
uint16_t ImageWord(std::size_t Index) {
  return Index == 0 ? static_cast<uint16_t>(cWords) : static_cast<uint16_t>(Index * 7 + 3);
}
// A different step from ImageWord's (word 1 is 18 here, 10 there), so the image itself would not
// pass as the written words.
uint16_t WrittenWord(std::size_t Index) {
  return static_cast<uint16_t>(Index * 13 + 5);
}

double Seconds(Clock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

// User plus system time of the whole process, its threads summed. The difference of two calls
// gives the cost of a phase, and it can exceed the wall time when threads run in parallel.
double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto s = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// False on an error, on the end of the stream or after 10 s of silence. The 10 s start afresh with
// each piece, so a slow but steady sender does not time out.
bool ReadAll(int Fd, void* Data, std::size_t Count) {
  auto* octets = static_cast<uint8_t*>(Data);
  std::size_t done = 0;
  while (done < Count) {
    pollfd p = {Fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return false;
    const ssize_t n = ::read(Fd, octets + done, Count - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The outstation in a child process. Commands over a pipe: 'c' checks that the last cWords words
// written are the bench's, answered by one octet; the pipe's end ends the child.
class TChildOutstation {
 public:
  // Port 0 marks a failed start. If the fork fails, the parent still closes its copy of the pipe's
  // write end, so ReadAll meets the end of the stream at once instead of waiting out its 10 s.
  TChildOutstation() {
    int up[2], down[2];
    if (::pipe(up) != 0 || ::pipe(down) != 0) return;
    FPid = ::fork();
    if (FPid == 0) {
      ::close(up[0]);
      ::close(down[1]);
      // The child has closed its copy of the command pipe's write end; with it open, the read in
      // Serve would never see the pipe's end and the destructor would wait forever. _exit keeps
      // the child from running the exit handlers and flushing the stdio buffers copied from the
      // parent.
      Serve(down[0], up[1]);
      ::_exit(0);
    }
    ::close(up[1]);
    ::close(down[0]);
    FUp = up[0];
    FDown = down[1];
    if (!ReadAll(FUp, &FPort, sizeof FPort)) FPort = 0;
  }
  ~TChildOutstation() {
    // Must come before waitpid: closing this end is what lets the child leave its loop.
    if (FDown >= 0) ::close(FDown);
    if (FUp >= 0) ::close(FUp);
    if (FPid > 0) ::waitpid(FPid, nullptr, 0);
  }
  uint16_t Port() const { return FPort; }
  bool WrittenWhole() {
    const char command = 'c';
    char answer = 0;
    return ::write(FDown, &command, 1) == 1 && ReadAll(FUp, &answer, 1) && answer == 1;
  }

 private:
  static void Serve(int In, int Out) {
    qor::test::TIecOutstation station(qor::test::TIecOutstation::c104Tcp);
    std::vector<uint16_t> image(cWords);
    for (std::size_t i = 0; i < cWords; ++i) image[i] = ImageWord(i);
    // Set before the port is sent, because the parent may connect as soon as it knows the port.
    station.SetGroupWords(36, image);
    const uint16_t port = station.Port();
    if (::write(Out, &port, sizeof port) != sizeof port) return;
    char command = 0;
    while (::read(In, &command, 1) == 1) {
      const auto written = station.Written();
      // Earlier writes are passed over by comparing the tail of the log. After the master's 64,000
      // words and the lean client's 64,000, the comparison starts at entry 64,000. Order counts
      // too: entry i of the tail must carry address i.
      char whole = written.size() >= cWords;
      for (std::size_t i = 0; whole && i < cWords; ++i) {
        const auto& [address, value] = written[written.size() - cWords + i];
        whole = address == i && value == WrittenWord(i);
      }
      if (::write(Out, &whole, 1) != 1) return;
    }
  }

  pid_t FPid = -1;
  int FUp = -1;
  int FDown = -1;
  uint16_t FPort = 0;
};

// A lean IEC 104 client: STARTDT, then I frames with their sequence numbers, an S frame after
// every eight received.
class TLean104 {
 public:
  explicit TLean104(uint16_t Port) {
    FFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(Port);
    const int one = 1;
    ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(FFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return;
    const uint8_t startDt[] = {0x68, 0x04, 0x07, 0, 0, 0};
    std::vector<uint8_t> apdu;
    FOk = Write(startDt, sizeof startDt) && Next(apdu) && apdu[2] == 0x0B;
  }
  ~TLean104() { ::close(FFd); }

  // The image by group 16; the words received.
  std::size_t Read() {
    std::size_t words = 0;
    // Type 100 with cause 6 asks for an interrogation; its qualifier 36 is 20 + 16, the key under
    // which Serve stored the image.
    if (!FOk || !SendI({100, 1, 6, 0, 1, 0, 0, 0, 0, 36})) return 0;
    std::vector<uint8_t> apdu;
    while (Next(apdu)) {
      if (apdu.size() < 12 || (apdu[2] & 0x01) != 0) continue;
      // The low seven bits are the number of objects, the top bit tells that their addresses run
      // on: 0xA3 counts as 35 words.
      if (apdu[6] == 110) words += apdu[7] & 0x7F;
      // Cause 10 ends the interrogation; the mask drops the test and negative bits. The
      // confirmation, also type 100, has another cause and is passed over.
      if (apdu[6] == 100 && (apdu[8] & 0x3F) == 10) return words;
    }
    return 0;
  }

  // The bench's words in blocks, each sent once the one before is echoed.
  bool Write() {
    if (!FOk) return false;
    std::vector<uint8_t> apdu;
    for (std::size_t first = 0; first < cWords; first += cLeanBlock) {
      const std::size_t count = std::min(cLeanBlock, cWords - first);
      std::vector<uint8_t> asdu = {110,
                                   static_cast<uint8_t>(0x80 | count),
                                   96,
                                   0,
                                   1,
                                   0,
                                   static_cast<uint8_t>(first),
                                   static_cast<uint8_t>(first >> 8),
                                   static_cast<uint8_t>(first >> 16)};
      for (std::size_t i = first; i < first + count; ++i) {
        asdu.insert(asdu.end(), {static_cast<uint8_t>(WrittenWord(i)),
                                 static_cast<uint8_t>(WrittenWord(i) >> 8), 0x60});
      }
      if (!SendI(asdu)) return false;
      do {
        if (!Next(apdu)) return false;
      } while (apdu.size() < 9 || (apdu[2] & 0x01) != 0 || apdu[6] != 110);
    }
    return true;
  }

 private:
  // A short send counts as a failure. MSG_NOSIGNAL turns a connection closed by the peer into a
  // false result, where SIGPIPE would end the benchmark.
  bool Write(const uint8_t* Data, std::size_t Count) {
    return ::send(FFd, Data, Count, MSG_NOSIGNAL) == static_cast<ssize_t>(Count);
  }
  bool SendI(const std::vector<uint8_t>& Asdu) {
    std::vector<uint8_t> apdu = {0x68,
                                 static_cast<uint8_t>(Asdu.size() + 4),
                                 static_cast<uint8_t>(FSend << 1),
                                 static_cast<uint8_t>(FSend >> 7),
                                 static_cast<uint8_t>(FReceive << 1),
                                 static_cast<uint8_t>(FReceive >> 7)};
    apdu.insert(apdu.end(), Asdu.begin(), Asdu.end());
    FSend = static_cast<uint16_t>((FSend + 1) % 32768);
    return Write(apdu.data(), apdu.size());
  }
  // The next APDU; I frames are counted and acknowledged.
  bool Next(std::vector<uint8_t>& Apdu) {
    uint8_t head[2];
    if (!ReadAll(FFd, head, 2) || head[0] != 0x68 || head[1] < 4) return false;
    // The two head octets stay in front, so index 2 is the first control octet and index 6 the
    // ASDU's type.
    Apdu.assign(head, head + 2);
    Apdu.resize(2u + head[1]);
    if (!ReadAll(FFd, Apdu.data() + 2, head[1])) return false;
    // S and U frames carry no send number; counting them would put the acknowledged number ahead
    // of what the outstation sent.
    if ((Apdu[2] & 0x01) == 0) {
      FReceive = static_cast<uint16_t>((FReceive + 1) % 32768);
      // Without these acknowledgements a long read would stall, as a 104 sender stops once its
      // window of unacknowledged frames is full.
      if (++FUnacked >= 8) {
        FUnacked = 0;
        const uint8_t s[] = {0x68,
                             0x04,
                             0x01,
                             0,
                             static_cast<uint8_t>(FReceive << 1),
                             static_cast<uint8_t>(FReceive >> 7)};
        if (!Write(s, sizeof s)) return false;
      }
    }
    return true;
  }

  int FFd = -1;
  bool FOk = false;
  uint16_t FSend = 0;
  uint16_t FReceive = 0;
  int FUnacked = 0;
};

// Seconds of one direction of the master's transfer; the zeros remain if the phase did not run,
// and the counters then show 0.
struct TPhase {
  double Wall = 0;
  double Cpu = 0;
};

void BM_Iec104Transfer(benchmark::State& State) {
  // Forks before the master's thread is started, so the child does not inherit a lock held by that
  // thread.
  TChildOutstation station;
  if (station.Port() == 0) {
    State.SkipWithError("the outstation did not start");
    return;
  }
  qor::TPumpedMainThread main;
  qor::SetMainThread(&main);
  TPhase read, write;
  double floorRead = 0, floorWrite = 0;
  {
    qor::TIecTables tables;
    qor::test::SetUpChannel(tables, qor::test::cRoad104, station.Port());
    qor::comm_IEC_acq thread(tables, 1, qor::TIecLinkParams{});
    const auto tick = main.StartTimer(1000, true, [&] { tables.Tick(); });
    thread.Start();
    const auto transferState = [&] {
      return qor::test::OnChannel(tables, [](qor::TIecChannel& ch) { return ch.TransferState; });
    };
    // Polled as the setup transfer polls, but often enough that the end is seen at once.
    const auto until = [&](auto Done, int TimeoutMs) {
      const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs);
      while (!Done()) {
        if (Clock::now() > deadline) return false;
        main.PumpUntil([] { return false; }, 20);
      }
      return true;
    };
    // Waits for the first interrogation as well as the link, to keep the start-up traffic out of
    // the measured read.
    const bool online = until(
        [&] {
          return qor::test::StateOf(tables) == qor::cIecStateOnline &&
                 qor::test::OnChannel(tables, [](qor::TIecChannel& ch) {
                   return ch.Controllers[1].InterrogationDone == 1;
                 });
        },
        30000);
    std::vector<uint16_t> words(cWords);
    for (std::size_t i = 0; i < cWords; ++i) words[i] = WrittenWord(i);
    for (auto _ : State) {
      if (!online) {
        State.SkipWithError("the master did not come online");
        break;
      }
      auto start = Clock::now();
      double cpu = CpuSeconds();
      tables.PostReadRequest(1, 1);
      const bool readDone =
          until([&] { return transferState() == qor::cIecTransferReadEnded; }, 300000);
      // Taken before the result is fetched and compared, so that the checks cost neither wall nor
      // CPU time in the figures.
      read = {Seconds(Clock::now() - start), CpuSeconds() - cpu};
      uint16_t position = 0, length = 0;
      std::vector<uint16_t> buffer;
      bool readWhole = readDone &&
                       tables.GetTransferState(1, position, length, buffer) == qor::cIecResultOk &&
                       length == cWords && buffer.size() >= cWords;
      for (std::size_t i = 0; readWhole && i < cWords; ++i) readWhole = buffer[i] == ImageWord(i);

      start = Clock::now();
      cpu = CpuSeconds();
      tables.PostTransferRequest(1, words.data(), static_cast<uint16_t>(cWords), 110);
      const bool writeDone =
          until([&] { return transferState() == qor::cIecTransferWriteEnded; }, 600000);
      write = {Seconds(Clock::now() - start), CpuSeconds() - cpu};
      // Checked on both sides: the master must report success and the child must have logged the
      // expected words.
      const bool writeWhole =
          writeDone && tables.GetTransferState(1, position, length, buffer) == qor::cIecResultOk &&
          station.WrittenWhole();
      if (!readWhole || !writeWhole) {
        State.SkipWithError(readWhole ? "the write failed" : "the read failed");
        break;
      }
      // The reported time is both directions together, without the start-up or the checks.
      State.SetIterationTime(read.Wall + write.Wall);
    }
    // The tick and the thread both refer to tables, so they stop before it goes out of scope.
    main.StopTimer(tick);
    thread.Stop();
  }
  qor::SetMainThread(nullptr);
  {
    TLean104 lean(station.Port());
    auto start = Clock::now();
    const bool leanRead = lean.Read() == cWords;
    floorRead = Seconds(Clock::now() - start);
    start = Clock::now();
    // Write()'s own result is needed: the master wrote the same words before, and they alone would
    // satisfy WrittenWhole.
    const bool leanWrite = lean.Write() && station.WrittenWhole();
    floorWrite = Seconds(Clock::now() - start);
    if (!leanRead || !leanWrite) State.SkipWithError("the lean client failed");
  }
  const auto perSecond = [](double Wall) { return Wall > 0 ? cWords / Wall : 0; };
  State.counters["read_words_per_s"] = perSecond(read.Wall);
  State.counters["read_cpu_ms"] = read.Cpu * 1000;
  // 0.1 s of CPU over 4 s of wall time gives 0.025, that is 2.5 %.
  State.counters["read_cpu_share"] = read.Wall > 0 ? read.Cpu / read.Wall : 0;
  // Above 1 the master took longer than the lean client; 2 means twice as long.
  State.counters["read_ratio_to_floor"] = floorRead > 0 ? read.Wall / floorRead : 0;
  State.counters["write_words_per_s"] = perSecond(write.Wall);
  State.counters["write_cpu_ms"] = write.Cpu * 1000;
  State.counters["write_cpu_share"] = write.Wall > 0 ? write.Cpu / write.Wall : 0;
  State.counters["write_ratio_to_floor"] = floorWrite > 0 ? write.Wall / floorWrite : 0;
  State.counters["floor_read_ms"] = floorRead * 1000;
  State.counters["floor_write_ms"] = floorWrite * 1000;
}
BENCHMARK(BM_Iec104Transfer)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
