// A 50 MB configuration download from the loopback test device: through the console runner and
// the output parser of the SSH object, against pscp alone with its output thrown away (the
// floor). Needs root for the test device; otherwise the benchmark says so and skips.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comm/ssh_session.h"
#include "formats/file_format.h"
#include "ssh_fixture.h"

// Times the same file transfer two ways in each iteration: first through the SSH object, whose
// callbacks run while the main-thread pump waits for a final or failed step, then through a
// directly spawned pscp process. Both fetch one generated archive from a single test device that
// lives for the whole benchmark. The SSH time is the reported iteration time, while the counters
// compare the best time of each way. The password file must be written before the first direct
// run, which reads it by path.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t cFileSize = 50u << 20;

double Ms(Clock::duration Duration) {
  return std::chrono::duration<double, std::milli>(Duration).count();
}

// pscp alone, its output to /dev/null.
double PscpAlone(qor::test::TSshDevice& Device, const std::string& Target) {
  const std::string password = Device.Folder() + "/bench-password";
  std::filesystem::remove(Target);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // Descriptor 1 must already point to /dev/null here, since file actions run in the order they
  // were added and stderr copies it.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> arguments = {
      "/usr/bin/pscp", "-scp",   "-v",
      "-pwfile",       password, "root@127.0.0.1:/usr/local/etc/sorvo/setup.tar.xz",
      Target};
  // These pointers refer to the strings' own buffers, so arguments must stay unchanged until the
  // spawn.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  int status = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    ::waitpid(pid, &status, 0);
  }
  const auto end = Clock::now();
  posix_spawn_file_actions_destroy(&actions);
  // status starts at -1, so a failed spawn gives -1 just as a non-zero exit or a signal does.
  return status == 0 ? Ms(end - start) : -1;
}

void BM_SshDownload(benchmark::State& State) {
  if (::geteuid() != 0) {
    State.SkipWithError("the test device needs root (mount namespace, chroot); skipped");
    return;
  }
  qor::TPumpedMainThread main;
  qor::SetMainThread(&main);
  {
    // The inner scope destroys the SSH object and the device while the main thread object is still
    // registered.
    qor::test::TSshDevice device;
    device.TrustHostKey();
    device.WriteDeviceFile("/usr/local/etc/sorvo/setup.tar.xz", std::string(cFileSize, 'b'));
    {
      std::FILE* file = std::fopen((device.Folder() + "/bench-password").c_str(), "w");
      std::fputs((std::string(qor::test::TSshDevice::cPassword) + "\n").c_str(), file);
      std::fclose(file);
    }
    auto settings = device.MakeSettings();
    qor::TPuttySSHComX ssh(settings.get());
    ssh.Archive().Verify = 0;
    bool done = false;
    std::size_t steps = 0;
    ssh.OnBeforeTransfer = [](qor::TPuttySSHComX* sender, int, bool&) {
      sender->ConfLocalFile = qor::TProcessWorkFolder::Instance().Path() + "setup.tar.xz";
    };
    ssh.OnStep = [&](qor::TPuttySSHComX*, int step, const std::string&, int state) {
      ++steps;
      // A failed step also ends the wait, which otherwise lasts until the pump's limit.
      if ((step == qor::cStepDone && state == qor::cStateFinal) || state == qor::cStateFailed) {
        done = true;
      }
    };
    ssh.OnOpenFile = [](qor::TPuttySSHComX*, const std::string&, bool&, bool& ok) { ok = true; };
    const std::string floorTarget = device.Folder() + "/floor.bin";
    double bestRoad = 1e300;
    double bestFloor = 1e300;
    for (auto _ : State) {
      // Cleared before each start, or the previous iteration's true would end the wait at once.
      done = false;
      const auto start = Clock::now();
      ssh.ReadConfiguration();
      main.PumpUntil([&] { return done; }, 120000);
      const double road = Ms(Clock::now() - start);
      const double floor = PscpAlone(device, floorTarget);
      if (!done || floor < 0 || std::filesystem::file_size(ssh.ConfLocalFile) != cFileSize) {
        State.SkipWithError("a download failed");
        break;
      }
      bestRoad = std::min(bestRoad, road);
      bestFloor = std::min(bestFloor, floor);
      // Manual time is in seconds: a road of 2500 ms is reported as 2.5.
      State.SetIterationTime(road / 1000);
    }
    State.counters["road_ms"] = bestRoad;
    State.counters["pscp_ms"] = bestFloor;
    State.counters["ratio_to_pscp"] = bestRoad / bestFloor;
    // The count runs over all iterations together and is not divided by their number.
    State.counters["steps"] = static_cast<double>(steps);
  }
  qor::SetMainThread(nullptr);
}
BENCHMARK(BM_SshDownload)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
