#include "linuxconf/key_value_files.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>

#include "linuxconf/safe_values.h"
#include "model/setup_data.h"
#include "scoped_registration.h"

namespace qor {
namespace {

using ParserPtr = std::unique_ptr<TLinuxConf_FileParser>;

// Small templates whose values differ from every read default, so a test sees where a value
// came from. "KXH" holds its own terminal template to show the family choice.
class KeyValueFiles : public ::testing::Test {
 protected:
  static bool SmallTemplates(std::string_view Name, std::string_view Type, TLines& Lines) {
    static const std::map<std::pair<std::string, std::string>, TLines> templates = {
        {{"SERIAL0CONF", "KXP"},
         {"# serial", "PORT_TTY=\"3\"", "SERIALIF_BAUDRATE=\"19200\"", "MRU=\"296\"", "MTU=\"296\"",
          "SERIALIF_LOCAL_IP=\"10.1.0.1\"", "SERIALIF_REMOTE_IP=\"10.1.0.2\"",
          "SERIALIF_UNIT=\"200\"", "IF_NUMBER=\"0\"", "DEFAULT_ROUTE=\"no\"", "# end"}},
        {{"TERMINAL1CONF", "KXP"},
         {"# terminal", "PORT=\"1\"", "BAUDRATE=\"38400\"", "TERMINALTYPE=\"ansi\""}},
        {{"TERMINAL1CONF", "KXH"}, {"PORT=\"1\"", "BAUDRATE=\"57600\"", "TERMINALTYPE=\"linux\""}},
        {{"COMTRADED", "KXP"},
         {"# comtraded", "FILES_PATH=\"/data/COMTRADE\"", "FILES_SIZE_MAX=\"512\"",
          "IED_FILES_SIZE_MAX=\"30\"", "MOUNT_SD=\"yes\"", "DELETE_OLDEST=\"yes\""}},
    };
    auto it = templates.find({std::string(Name), std::string(Type)});
    if (it == templates.end()) return false;
    Lines = it->second;
    return true;
  }

  test::TScopedRegistration<TTemplateProvider> Provider{SetTemplateProvider, SmallTemplates};
};

TEST_F(KeyValueFiles, SerialInterfaceTwoWritesUnitAndNumberToItsOwnFile) {
  auto serial = TLinuxConf_SerialIF_data::Create(nullptr);
  EXPECT_EQ(serial->GetFile()->GetPath(), "etc\\ppp\\serial0.conf");
  EXPECT_EQ(serial->GetFile()->GetMode(), TLinuxConfFile::kModeDefault);
  ASSERT_EQ(serial->GetFileList()->Count(), 1);
  EXPECT_EQ(serial->GetFileList()->GetItem(0), serial->GetFile());
  // The factory parsed the template.
  EXPECT_EQ(serial->PortNumber, 3);
  EXPECT_EQ(serial->BaudRate, 19200);
  EXPECT_EQ(serial->LocalIP, "10.1.0.1");

  serial->InterfaceNumber = 2;
  serial->DefaultRoute = true;
  serial->Generate();
  TLinuxConfFile* file = serial->GetFile();
  EXPECT_EQ(file->GetPath(), "etc\\ppp\\serial2.conf");
  EXPECT_EQ(serial->GetInterfaceName(), "serial2");
  EXPECT_EQ(file->Lines(), (TLines{"# serial", "PORT_TTY=\"3\"", "SERIALIF_BAUDRATE=\"19200\"",
                                   "MRU=\"296\"", "MTU=\"296\"", "SERIALIF_LOCAL_IP=\"10.1.0.1\"",
                                   "SERIALIF_REMOTE_IP=\"10.1.0.2\"", "SERIALIF_UNIT=\"202\"",
                                   "IF_NUMBER=\"2\"", "DEFAULT_ROUTE=\"yes\"", "# end"}));
}

TEST_F(KeyValueFiles, ReadingIsLenient) {
  auto serial = TLinuxConf_SerialIF_data::Create(nullptr);
  serial->GetFile()->SetText(
      "port_tty=7\nSERIALIF_BAUDRATE=\"fast\"\nMRU=\"1500\"\nSERIALIF_UNIT=\"999\"\n"
      "SERIALIF_LOCAL_IP=\"10.0.0.1\"\n");
  serial->Parse();
  EXPECT_EQ(serial->PortNumber, 7);
  EXPECT_EQ(serial->BaudRate, 9600);  // not a number
  EXPECT_EQ(serial->MRU, 1500);
  EXPECT_EQ(serial->MTU, 200);  // missing
  EXPECT_EQ(serial->InterfaceNumber, 0);
  EXPECT_EQ(serial->GetUnitNumber(), 200);  // the unit follows the number, never the file
  EXPECT_EQ(serial->LocalIP, "10.0.0.1");
  EXPECT_EQ(serial->RemoteIP, "");

  struct Case {
    std::string line;
    bool defaultRoute;
  };
  const Case cases[] = {
      {"DEFAULT_ROUTE=\"yes\"", true},  {"DEFAULT_ROUTE=yes", true},
      {"DEFAULT_ROUTE=\"YES\"", false}, {"DEFAULT_ROUTE=\"no\"", false},
      {"DEFAULT_ROUTE=", false},        {"# DEFAULT_ROUTE=\"yes\"", false},
  };
  for (const auto& c : cases) {
    serial->GetFile()->SetText(c.line);
    serial->Parse();
    EXPECT_EQ(serial->DefaultRoute, c.defaultRoute) << c.line;
  }
}

TEST_F(KeyValueFiles, UnsafeValueIsLeftOutWithOneCommentLineInItsPlace) {
  auto serialLocal = [](const std::string& v) -> ParserPtr {
    auto p = TLinuxConf_SerialIF_data::Create(nullptr);
    p->LocalIP = v;
    return p;
  };
  auto serialRemote = [](const std::string& v) -> ParserPtr {
    auto p = TLinuxConf_SerialIF_data::Create(nullptr);
    p->RemoteIP = v;
    return p;
  };
  auto terminalType = [](const std::string& v) -> ParserPtr {
    auto p = TLinuxConf_Terminal::Create(nullptr);
    p->TerminalType = v;
    return p;
  };
  auto filesPath = [](const std::string& v) -> ParserPtr {
    auto p = TLinuxConf_Comtrade_settings::Create(nullptr);
    p->FilesPath = v;
    return p;
  };
  struct Case {
    std::string key;
    std::string value;
    std::function<ParserPtr(const std::string&)> make;
  };
  const Case cases[] = {
      {"SERIALIF_LOCAL_IP", "10.0.0.1\nreboot", serialLocal},
      {"SERIALIF_LOCAL_IP", "10.0.0.1\"; reboot; \"", serialLocal},
      {"SERIALIF_LOCAL_IP", "010.0.0.1", serialLocal},  // not canonical
      {"SERIALIF_LOCAL_IP", "gateway", serialLocal},
      {"SERIALIF_REMOTE_IP", "10.0.0.2\r", serialRemote},
      {"TERMINALTYPE", "vt100\nreboot", terminalType},
      {"TERMINALTYPE", std::string("vt100\0x", 7), terminalType},
      {"TERMINALTYPE", "$(reboot)", terminalType},
      {"TERMINALTYPE", "`reboot`", terminalType},
      {"TERMINALTYPE", "vt\"100", terminalType},
      {"TERMINALTYPE", "vt100\\", terminalType},
      {"FILES_PATH", "COMTRADE", filesPath},
      {"FILES_PATH", "/mnt/../etc", filesPath},
      {"FILES_PATH", "/mnt/$HOME", filesPath},
      {"FILES_PATH", "/mnt/a\nb", filesPath},
      {"FILES_PATH", "", filesPath},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.value);
    ParserPtr parser = c.make(c.value);
    const int at = IndexOfName(parser->GetFile()->Lines(), c.key);
    ASSERT_GE(at, 0);
    parser->Generate();
    const TLines first = parser->GetFile()->Lines();
    EXPECT_EQ(IndexOfName(first, c.key), -1);
    EXPECT_EQ(first[static_cast<size_t>(at)], LeftOutLine(c.key));
    EXPECT_EQ(std::count(first.begin(), first.end(), LeftOutLine(c.key)), 1);
    for (const auto& line : first) EXPECT_TRUE(IsSafeLineValue(line)) << line;
    parser->Generate();
    EXPECT_EQ(parser->GetFile()->Lines(), first);  // no second comment line
  }
}

TEST_F(KeyValueFiles, LeftOutKeyReturnsInPlaceOnceItsValueIsSound) {
  auto terminal = TLinuxConf_Terminal::Create(nullptr);
  terminal->TerminalType = "$(reboot)";
  terminal->Generate();
  terminal->TerminalType = "vt220";
  terminal->Generate();
  EXPECT_EQ(terminal->GetFile()->Lines(),
            (TLines{"# terminal", "PORT=\"1\"", "BAUDRATE=\"38400\"", "TERMINALTYPE=\"vt220\""}));

  // A file without the key gets the comment appended, and the key later in its place.
  terminal->GetFile()->SetText("PORT=\"1\"\n# tail");
  terminal->TerminalType = "a\nb";
  terminal->Generate();
  EXPECT_EQ(terminal->GetFile()->Lines().back(), LeftOutLine("TERMINALTYPE"));
  terminal->TerminalType = "vt100";
  terminal->Generate();
  EXPECT_EQ(terminal->GetFile()->Lines(),
            (TLines{"PORT=\"1\"", "# tail", "BAUDRATE=\"38400\"", "TERMINALTYPE=\"vt100\""}));

  // A key typed back in by hand beside the comment: the comment goes.
  terminal->GetFile()->Lines().push_back(LeftOutLine("TERMINALTYPE"));
  terminal->Generate();
  EXPECT_EQ(std::count(terminal->GetFile()->Lines().begin(), terminal->GetFile()->Lines().end(),
                       LeftOutLine("TERMINALTYPE")),
            0);
}

// What the device's shell makes of the lines: the value of Key once they are run.
std::string ShellValue(const TLines& Lines, const std::string& Key) {
  std::string text;
  for (const auto& line : Lines) text += line + "\n";
  std::string script = "eval \"$1\"; printf '%s' \"$" + Key + "\"";
  std::string name = "sh";
  char* argv[] = {name.data(), const_cast<char*>("-c"), script.data(), name.data(), text.data(),
                  nullptr};
  char* envp[] = {nullptr};
  int fds[2];
  if (pipe(fds) != 0) return "<no pipe>";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  if (spawned != 0) return "<no shell>";
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "<shell failed>";
}

TEST_F(KeyValueFiles, RepeatedKeyReadsAsTheShellDoesAndIsWrittenAsOneLine) {
  auto serial = [](TLines tail) {
    TLines lines = {"# serial",
                    "PORT_TTY=\"3\"",
                    "SERIALIF_BAUDRATE=\"19200\"",
                    "MRU=\"296\"",
                    "MTU=\"296\"",
                    "SERIALIF_REMOTE_IP=\"10.1.0.2\"",
                    "SERIALIF_UNIT=\"200\"",
                    "IF_NUMBER=\"0\"",
                    "DEFAULT_ROUTE=\"no\""};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  auto terminal = [](TLines tail) {
    TLines lines = {"PORT=\"1\"", "BAUDRATE=\"9600\""};
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
  };
  const std::string tt = "TERMINALTYPE";
  const std::string ip = "SERIALIF_LOCAL_IP";
  struct Case {
    std::string key;
    TLines before;
    std::string read;
    std::string written;
    TLines after;
  };
  const Case cases[] = {
      {tt, terminal({"TERMINALTYPE=\"ansi\"", "# keep  me ", "TERMINALTYPE=\"vt100\""}), "vt100",
       "linux", terminal({"# keep  me ", "TERMINALTYPE=\"linux\""})},
      {tt, terminal({"TERMINALTYPE=a", "# x", "TERMINALTYPE=\"b\"", "# y", "TERMINALTYPE=\"c\""}),
       "c", "c", terminal({"# x", "# y", "TERMINALTYPE=\"c\""})},
      // Another spelling of the key is the same key to the program: it goes too.
      {tt, terminal({"terminaltype=xterm", "TERMINALTYPE=\"ansi\""}), "ansi", "vt220",
       terminal({"TERMINALTYPE=\"vt220\""})},
      {tt, terminal({"TERMINALTYPE=\"a\"", LeftOutLine(tt), "TERMINALTYPE=\"b\""}), "b", "vt100",
       terminal({"TERMINALTYPE=\"vt100\""})},
      // A value left out takes every line of the key with it, not only the first.
      {tt, terminal({"TERMINALTYPE=\"ansi\"", "# x", "TERMINALTYPE=\"vt100\""}), "vt100",
       "$(reboot)", terminal({"# x", LeftOutLine(tt)})},
      {tt, terminal({LeftOutLine(tt), "TERMINALTYPE=\"a\"", "TERMINALTYPE=\"b\""}), "b", "a\nb",
       terminal({LeftOutLine(tt)})},
      {ip,
       serial(
           {"SERIALIF_LOCAL_IP=\"10.1.0.1\"", "# site override", "SERIALIF_LOCAL_IP=\"10.7.0.1\""}),
       "10.7.0.1", "10.7.0.9", serial({"# site override", "SERIALIF_LOCAL_IP=\"10.7.0.9\""})},
      {ip, serial({"SERIALIF_LOCAL_IP=\"10.1.0.1\"", "SERIALIF_LOCAL_IP=\"10.7.0.1\""}), "10.7.0.1",
       "10.7.0.1; reboot", serial({LeftOutLine(ip)})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.back() + " <- " + c.written);
    const bool isSerial = c.key == ip;
    ParserPtr parser = isSerial ? ParserPtr(TLinuxConf_SerialIF_data::Create(nullptr))
                                : ParserPtr(TLinuxConf_Terminal::Create(nullptr));
    std::string& field = isSerial ? static_cast<TLinuxConf_SerialIF_data&>(*parser).LocalIP
                                  : static_cast<TLinuxConf_Terminal&>(*parser).TerminalType;
    parser->GetFile()->Lines() = c.before;
    parser->Parse();
    EXPECT_EQ(field, c.read);
    EXPECT_EQ(ShellValue(c.before, c.key), c.read);

    field = c.written;
    parser->Generate();
    EXPECT_EQ(parser->GetFile()->Lines(), c.after);
    parser->Parse();
    EXPECT_EQ(ShellValue(c.after, c.key), field);
  }
}

TEST_F(KeyValueFiles, GenerateParseGenerateIsAFixedPoint) {
  auto fixedPoint = [](TLinuxConf_FileParser& parser) {
    parser.Generate();
    const TLines first = parser.GetFile()->Lines();
    parser.Parse();
    parser.Generate();
    EXPECT_EQ(parser.GetFile()->Lines(), first);
  };

  auto serial = TLinuxConf_SerialIF_data::Create(nullptr);
  serial->InterfaceNumber = 4;
  serial->PortNumber = 9;
  serial->RemoteIP = "";
  serial->DefaultRoute = true;
  fixedPoint(*serial);
  EXPECT_EQ(serial->InterfaceNumber, 4);
  EXPECT_EQ(serial->PortNumber, 9);
  EXPECT_EQ(serial->RemoteIP, "");
  EXPECT_TRUE(serial->DefaultRoute);

  auto terminal = TLinuxConf_Terminal::Create(nullptr);
  terminal->PortNumber = 6;
  terminal->TerminalType = "xterm 256";
  fixedPoint(*terminal);
  EXPECT_EQ(terminal->TerminalType, "xterm 256");

  auto settings = TLinuxConf_Comtrade_settings::Create(nullptr);
  settings->FilesPath = "/mnt/COMTRADE";
  settings->MountSD = false;
  fixedPoint(*settings);
  EXPECT_EQ(settings->FilesPath, "/mnt/COMTRADE");
  EXPECT_FALSE(settings->MountSD);

  auto sources = TLinuxConf_ComtradeListFile::Create(nullptr);
  sources->GetList().AddFromText("10.0.0.1,102,10.0.0.5,\"IED 1,LD0\"");
  sources->GetList().AddFromText("a,b");  // an empty entry with port 0
  fixedPoint(*sources);
  ASSERT_EQ(sources->GetList().Count(), 2);
  EXPECT_EQ(sources->GetList().GetItem(0)->LocalFolder, "IED 1,LD0");
  EXPECT_EQ(sources->GetList().GetItem(1)->Port, 0);

  auto uploads = TLinuxConf_ComtradeSSHListFile::Create(nullptr);
  uploads->GetList().AddFromText("rec,archive.example,\"/up,load \"\"x\"\"\"");
  fixedPoint(*uploads);
  ASSERT_EQ(uploads->GetList().Count(), 1);
  EXPECT_EQ(uploads->GetList().GetItem(0)->Folder, "/up,load \"x\"");
  EXPECT_EQ(uploads->GetFile()->Lines(), TLines{"rec,archive.example,\"/up,load \"\"x\"\"\""});
}

TEST_F(KeyValueFiles, ComtradeSettingsDropTheTotalLimitAndFollowTheFamily) {
  auto settings = TLinuxConf_Comtrade_settings::Create(nullptr);
  EXPECT_EQ(settings->FilesSizeMax, 512);
  settings->GetFile()->SetText("FILES_SIZE_MAX=\"1\"\nFILES_PATH=\"/x\"\nfiles_size_max=2");
  settings->Parse();
  settings->Generate();
  EXPECT_EQ(IndexOfName(settings->GetFile()->Lines(), "FILES_SIZE_MAX"), -1);
  EXPECT_EQ(settings->GetFile()->Lines().front(), "FILES_PATH=\"/x\"");

  TKXSetupCData kxh;
  kxh.GetProductSettings().ProductType = 2;
  TlinuxConf_TerminalList terminals(&kxh);
  EXPECT_EQ(terminals.GetOrAdd(1)->TerminalType, "linux");
  TKXSetupCData kxp;
  kxp.GetProductSettings().ProductType = 5;
  terminals.SetConfiguration(&kxp);
  EXPECT_EQ(terminals.GetOrAdd(2)->TerminalType, "ansi");
}

TEST_F(KeyValueFiles, SourceLinesBecomeEntries) {
  struct Case {
    std::string line;
    int count;
    TLinuxConf_Comtrade_data entry;
  };
  const Case cases[] = {
      {"10.0.0.1,102,10.0.0.5,IED1", 1, {"10.0.0.1", 102, "10.0.0.5", "IED1"}},
      {"10.0.0.1,102,10.0.0.5", 1, {"10.0.0.1", 102, "10.0.0.5", ""}},
      {"10.0.0.1,x,10.0.0.5,IED1", 1, {"10.0.0.1", 7001, "10.0.0.5", "IED1"}},
      {"10.0.0.1,102", 1, {"", 0, "", ""}},
      {"10.0.0.1,102,10.0.0.5,\"a,b\"", 1, {"10.0.0.1", 102, "10.0.0.5", "a,b"}},
      {"", 0, {}},
      {"   ", 0, {}},
  };
  auto sources = TLinuxConf_ComtradeListFile::Create(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    sources->GetFile()->Lines() = {c.line};
    sources->Parse();
    ASSERT_EQ(sources->GetList().Count(), c.count);
    if (c.count == 0) continue;
    const TLinuxConf_Comtrade_data& e = *sources->GetList().GetItem(0);
    EXPECT_EQ(e.ProviderIP, c.entry.ProviderIP);
    EXPECT_EQ(e.Port, c.entry.Port);
    EXPECT_EQ(e.IEDIP, c.entry.IEDIP);
    EXPECT_EQ(e.LocalFolder, c.entry.LocalFolder);
  }

  // A blank line between entries adds nothing and does not come back.
  sources->GetFile()->SetText("10.0.0.1,102,10.0.0.5,A\n\n10.0.0.1,103,10.0.0.6,B\n");
  sources->Parse();
  EXPECT_EQ(sources->GetList().Count(), 2);
  sources->Generate();
  EXPECT_EQ(sources->GetFile()->Lines(),
            (TLines{"10.0.0.1,102,10.0.0.5,A", "10.0.0.1,103,10.0.0.6,B"}));

  auto uploads = TLinuxConf_ComtradeSSHListFile::Create(nullptr);
  uploads->GetFile()->SetText("rec,host,/up\n\nrec,host\n");
  uploads->Parse();
  ASSERT_EQ(uploads->GetList().Count(), 2);
  EXPECT_EQ(uploads->GetList().GetItem(0)->Folder, "/up");
  EXPECT_EQ(uploads->GetList().GetItem(1)->Account, "");  // fewer than three items
}

TEST_F(KeyValueFiles, UnsafeListEntryIsLeftOutWithoutTrace) {
  auto sources = TLinuxConf_ComtradeListFile::Create(nullptr);
  auto addSource = [&](std::string provider, std::string ied, std::string folder) {
    auto* e = sources->GetList().AddFromText("");
    e->ProviderIP = provider;
    e->Port = 102;
    e->IEDIP = ied;
    e->LocalFolder = folder;
  };
  addSource("10.0.0.1", "10.0.0.5", "IED1_10.0.0.5");  // relative: below the storage folder
  addSource("10.0.0.1 ; x", "10.0.0.5", "a");
  addSource("10.0.0.1", "10.0.0", "a");
  addSource("10.0.0.1", "10.0.0.5", "../etc");
  addSource("10.0.0.1", "10.0.0.5", "/srv/../etc");
  addSource("10.0.0.1", "10.0.0.5", "a\nb");
  addSource("10.0.0.1", "10.0.0.5", "a\"b");
  addSource("10.0.0.1", "10.0.0.5", "/x$(reboot)");
  addSource("10.0.0.1", "10.0.0.5", "x`reboot`");
  addSource("", "", "/srv/comtrade");
  sources->Generate();
  EXPECT_EQ(sources->GetFile()->Lines(),
            (TLines{"10.0.0.1,102,10.0.0.5,IED1_10.0.0.5", ",102,,/srv/comtrade"}));

  auto uploads = TLinuxConf_ComtradeSSHListFile::Create(nullptr);
  auto addUpload = [&](std::string account, std::string server, std::string folder) {
    auto* e = uploads->GetList().AddFromText("");
    e->Account = account;
    e->Server = server;
    e->Folder = folder;
  };
  addUpload("rec", "10.0.0.9", "/up");
  addUpload("-oProxyCommand=reboot", "10.0.0.9", "/up");
  addUpload("rec", "-oProxyCommand=reboot", "/up");
  addUpload("rec", "host -oProxyCommand=reboot", "/up");
  addUpload("rec", "host\nreboot", "/up");
  addUpload("rec", "host", "/up\nreboot");
  addUpload("rec", "host", std::string("/up\0", 4));
  uploads->Generate();
  EXPECT_EQ(uploads->GetFile()->Lines(), TLines{"rec,10.0.0.9,/up"});
}

TEST_F(KeyValueFiles, TerminalListKeepsOneTerminalPerPort) {
  TlinuxConf_TerminalList terminals;
  TLinuxConf_Terminal* four = terminals.GetOrAdd(4);
  EXPECT_EQ(four->PortNumber, 4);
  EXPECT_EQ(four->BaudRate, 38400);
  EXPECT_EQ(four->TerminalType, "ansi");
  EXPECT_EQ(terminals.GetOrAdd(4), four);
  TLinuxConf_Terminal* seven = terminals.GetOrAdd(7);
  int index = -1;
  ASSERT_TRUE(terminals.FindIndex(7, index));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(terminals.FindIndex(5, index));

  terminals.GenerateAll();
  EXPECT_EQ(four->GetFile()->GetPath(), "etc\\terminals\\terminal-4.conf");
  EXPECT_EQ(GetValue(four->GetFile()->Lines(), "PORT"), "\"4\"");
  EXPECT_EQ(seven->GetFile()->GetPath(), "etc\\terminals\\terminal-7.conf");

  seven->GetFile()->SetText("PORT=\"7\"\nBAUDRATE=\"115200\"");
  terminals.ParseAll();
  EXPECT_EQ(seven->BaudRate, 115200);
  EXPECT_EQ(seven->TerminalType, "");

  terminals.RemoveTerminal(4);
  terminals.RemoveTerminal(99);
  ASSERT_EQ(terminals.Count(), 1);
  EXPECT_EQ(terminals.GetItem(0), seven);
  EXPECT_EQ(terminals.GetItem(1), nullptr);
}

TEST_F(KeyValueFiles, SerialCopyTakesEveryFieldAndHasItsOwnFile) {
  TLinuxConf_serialXList list;
  auto source = TLinuxConf_SerialIF_data::Create(nullptr);
  source->MTU = 1;
  source->BaudRate = 2;
  source->RemoteIP = "10.9.0.2";
  source->DefaultRoute = true;
  source->PortNumber = 3;
  source->LocalIP = "10.9.0.1";
  source->InterfaceNumber = 5;
  source->MRU = 6;
  TLinuxConf_SerialIF_data* copy = list.AddCopy(*source);
  ASSERT_EQ(list.GetItem(0), copy);
  EXPECT_EQ(copy->MTU, 1);
  EXPECT_EQ(copy->BaudRate, 2);
  EXPECT_EQ(copy->RemoteIP, "10.9.0.2");
  EXPECT_TRUE(copy->DefaultRoute);
  EXPECT_EQ(copy->PortNumber, 3);
  EXPECT_EQ(copy->LocalIP, "10.9.0.1");
  EXPECT_EQ(copy->InterfaceNumber, 5);
  EXPECT_EQ(copy->MRU, 6);
  EXPECT_NE(copy->GetFile(), source->GetFile());
  EXPECT_EQ(copy->GetFile()->GetPath(), "etc\\ppp\\serial5.conf");
  EXPECT_EQ(list.Add()->PortNumber, 3);  // from the template
}

TEST_F(KeyValueFiles, ComtradeGroupParsesGeneratesAndResets) {
  TLinuxConf_Comtrade comtrade;
  TLinuxConfFile* id = comtrade.GetIdFile();
  EXPECT_EQ(id->GetPath(), "etc\\comtrade_id");
  EXPECT_EQ(id->GetMode(), TLinuxConfFile::kModeManual);
  EXPECT_TRUE(id->Lines().empty());
  EXPECT_EQ(comtrade.GetListFile().GetFile()->GetPath(), "etc\\comtrade.conf");
  EXPECT_EQ(comtrade.GetSSHListFile().GetFile()->GetPath(), "etc\\comtradessh.conf");
  EXPECT_EQ(comtrade.GetSettings().GetFile()->GetPath(), "etc\\default\\comtraded");
  EXPECT_EQ(comtrade.GetSettings().FilesPath, "/data/COMTRADE");

  comtrade.GetSettings().GetFile()->SetText("FILES_PATH=\"/mnt/COMTRADE\"\nMOUNT_SD=\"yes\"");
  comtrade.GetSSHListFile().GetFile()->SetText("rec,host,/up");
  comtrade.GetListFile().GetFile()->SetText("10.0.0.1,102,10.0.0.5,IED1");
  comtrade.Parse();
  EXPECT_EQ(comtrade.GetSettings().FilesPath, "/mnt/COMTRADE");
  EXPECT_EQ(comtrade.GetSSHList().Count(), 1);
  EXPECT_EQ(comtrade.GetList().Count(), 1);

  comtrade.GetSettings().IEDFilesSizeMax = 50;
  comtrade.GetSSHList().AddFromText("rec2,host2,/up2");
  comtrade.GetList().Clear();
  comtrade.Generate();
  EXPECT_EQ(GetValue(comtrade.GetSettings().GetFile()->Lines(), "IED_FILES_SIZE_MAX"), "\"50\"");
  EXPECT_EQ(comtrade.GetSSHListFile().GetFile()->Lines(),
            (TLines{"rec,host,/up", "rec2,host2,/up2"}));
  EXPECT_TRUE(comtrade.GetListFile().GetFile()->Lines().empty());

  id->SetText("-----BEGIN OPENSSH PRIVATE KEY-----");
  comtrade.GetList().AddFromText("10.0.0.1,102,10.0.0.5,IED1");
  comtrade.Reset();
  EXPECT_EQ(comtrade.GetSettings().GetFile()->Lines().at(1), "FILES_PATH=\"/data/COMTRADE\"");
  EXPECT_TRUE(comtrade.GetSSHListFile().GetFile()->Lines().empty());
  EXPECT_EQ(comtrade.GetSSHList().Count(), 0);
  EXPECT_EQ(comtrade.GetList().Count(), 0);
  EXPECT_TRUE(id->Lines().empty());
}

// The compiled-in templates: what a new configuration starts from.
TEST(KeyValueFileTemplates, GiveTheProgramDefaults) {
  test::TScopedRegistration<TTemplateProvider> compiledIn(SetTemplateProvider, {});
  auto serial = TLinuxConf_SerialIF_data::Create(nullptr);
  EXPECT_EQ(serial->PortNumber, 5);
  EXPECT_EQ(serial->BaudRate, 9600);
  EXPECT_EQ(serial->MRU, 200);
  EXPECT_EQ(serial->MTU, 200);
  EXPECT_EQ(serial->LocalIP, "192.168.1.2");
  EXPECT_EQ(serial->RemoteIP, "192.168.1.1");
  EXPECT_EQ(serial->InterfaceNumber, 0);
  EXPECT_FALSE(serial->DefaultRoute);
  EXPECT_EQ(GetValue(serial->GetFile()->Lines(), "SERIALIF_UNIT"), "\"200\"");

  TlinuxConf_TerminalList terminals;
  TLinuxConf_Terminal* terminal = terminals.GetOrAdd(3);
  EXPECT_EQ(terminal->PortNumber, 3);
  EXPECT_EQ(terminal->BaudRate, 9600);
  EXPECT_EQ(terminal->TerminalType, "vt100");

  TLinuxConf_Comtrade comtrade;
  TLinuxConf_Comtrade_settings& settings = comtrade.GetSettings();
  EXPECT_EQ(settings.FilesPath, "/COMTRADE");
  EXPECT_EQ(settings.FilesSizeMax, 1024);
  EXPECT_EQ(settings.IEDFilesSizeMax, 20);
  EXPECT_FALSE(settings.MountSD);
  EXPECT_FALSE(settings.DeleteOldest);
  comtrade.Generate();
  EXPECT_EQ(IndexOfName(settings.GetFile()->Lines(), "FILES_SIZE_MAX"), -1);
  EXPECT_TRUE(comtrade.GetListFile().GetFile()->Lines().empty());
  EXPECT_TRUE(comtrade.GetSSHListFile().GetFile()->Lines().empty());
}

}  // namespace
}  // namespace qor
