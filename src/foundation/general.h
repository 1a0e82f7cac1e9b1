#pragma once

// Small services shared by every part: file kinds, folders, resources, digests, text validators,
// address arithmetic, the TCP/IP record of a port, the progress reporter and the program log.
// Host paths use "/". Validators and converters never raise.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_io.h"

namespace qor {

// ---- Files, kinds and folders ----

// The extension with its dot; ".tmp" keeps the extension before it (".csv.tmp"), and ".xz" of a
// name ending in ".tar.xz" is ".tar.xz". Case-sensitive.
std::string GetConfFileExt(std::string_view FileName);
// 1 ".csv", 2 ".bin", 3 ".tar.xz", 6 ".xml" (a trailing ".tmp" removed), else 0.
int GetConfFileKind(std::string_view FileName);
// The filter texts of the kinds whose bits are set, in kind order, joined with "|".
std::string BuildFileFilter(uint8_t Kinds);

// Creates the folder and its missing parents, each new one private to the user (0700).
bool ForceFolder(std::string_view Folder);

// Folders below which DeleteFolder may delete (the program's temporary, backup and work folders).
// The program's temporary folder is always one of them. A root counts only while it is a
// folder of this user and no symbolic link.
void RegisterDeletableRoot(std::string_view Folder);
void ClearDeletableRoots();
// Refuses a trimmed name shorter than 5 characters and any folder that is not strictly below a
// deletable root (canonical paths). Symbolic links are never followed: a link is removed itself.
// With Recursive, the contents go first, stopping at the first failure; then the folder itself.
bool DeleteFolder(std::string_view Folder, bool Recursive);

// Appends Folder + "/" + name of every file (regular files and links to them; sorted by name),
// with Recursive also of every subfolder, depth first; links to folders are not entered.
void ListFiles(std::string_view Folder, bool Recursive, std::vector<std::string>& List);
// Appends every subfolder as its name or as Folder + "/" + name.
void ListFolders(std::string_view Folder, std::vector<std::string>& List, bool NamesOnly);
// Sum of the file sizes; with Recursive also of subfolders whose names do not begin with ".".
int64_t GetFolderSize(std::string_view Folder, bool Recursive);

// $TMPDIR (when absolute) or "/tmp", with a trailing "/".
std::string GetTempDir();
// The settings give the resolved TempFolder through this; an empty answer (or no resolver)
// means GetTempDir() + "DravikQor/".
void SetAppTempFolderResolver(std::function<std::string()> Resolver);
// The program's temporary folder with a trailing "/", created private (0700) when missing.
// When the folder is not a plain folder of this user, a private folder made by mkdtemp serves
// for the rest of the run; empty when that cannot be made either.
std::string GetAppTempFolder();

// Every pair of backslashes, left to right, becomes one.
std::string CollapseBackslashes(std::string_view Text);

// ---- Program resources ----

// The SSH tools are installed as system packages: nothing to extract.
void ExtractExeResource(std::string_view Name);
// The resource's lines, each ended by CR LF; empty when missing.
std::string LoadResourceText(std::string_view Name, std::string_view Type);
// Replaces List by the resource's lines; leaves it alone when missing.
void LoadResourceLines(std::string_view Name, std::string_view Type,
                       std::vector<std::string>& List);
// Writes the resource byte for byte through a temporary file renamed into place. False when the
// resource is missing or the write fails.
bool SaveResourceToFile(std::string_view Name, std::string_view Type, const std::string& FileName);

// ---- Digests and texts ----

// MD5 as 32 upper-case hex digits; empty when the file cannot be read.
std::string FileMD5(const std::string& FileName);
std::string StrMD5(std::string_view Text);

// Well-formedness (with namespaces) of a Windows-1252 text; no network access, no DTD loading, no
// entity expansion, no validation. On failure Message describes the first error.
bool IsWellFormedXml(std::string_view Text, std::string& Message);

// Each line: its words (split at blanks, quoted parts kept whole), trimmed, joined by one blank.
void NormalizeLineBlanks(std::vector<std::string>& List);
// Piece N (from 0) of Text split at Delimiter; empty when there are not that many.
std::string GetDelimitedItem(std::string_view Text, int N, char Delimiter);
// Mode 0: base 1024 ("1.5 KiB"), Mode 1: base 1000 ("1.5 kB"); "." as decimal point.
std::string FormatByteSize(int Mode, int64_t Count);
// Times as day fractions (days since 1899-12-30): true when the hours of the day differ.
bool HoursDiffer(double Time1, double Time2);

// Format 1: low bytes in decimal joined by "-", Format 2: the same in two-digit hex; Bytes 1..3,
// any other count 4. Any other Format: the value in decimal.
std::string AddressToText(int32_t Value, int Format, int Bytes);
int32_t TextToAddress(std::string_view Text, int Format);

// Colours as 0x00BBGGRR; per channel Color2 + (Color1 - Color2) * Weight / 256, rounded down.
// System colours must be resolved to RGB by the user interface first.
uint32_t BlendColor(uint32_t Color1, uint32_t Color2, int Weight);

// ---- Validators ----

bool IsValidHostName(std::string_view Text);
bool IsValidIPv4(std::string_view Text);
// Mode 0: no prefix allowed, 1: prefix required, other: either. Prefix 1..31.
bool IsValidIPv4WithPrefix(std::string_view Text, int Mode);
// Kinds bits: 1 plain address, 2 address/prefix, 4 network/prefix (host bits 0).
bool IsValidAddress(std::string_view Text, int Kinds);
bool IsValidAddressList(std::string_view Text, int Kinds);
std::string FirstValidAddress(std::string_view Text, char Delimiter, int Kinds);
std::string FirstValidAddressInList(const std::vector<std::string>& List, int Kinds);
bool IsValidNetmask(std::string_view Text);
bool IsValidPort(std::string_view Text);
bool IsIntTextInRange(std::string_view Text, int32_t Low, int32_t High);

// The address in network byte order (first octet in the lowest memory byte), as inet_aton reads
// it; the all-ones value for an unparsable text (as for "255.255.255.255").
uint32_t StrToInAddr(std::string_view Text);

// ---- TCP/IP record of a port ----

// Twelve bytes as stored in the BIN image: byte 0 prefix length, byte 1 port number, bytes 2..5
// the address and 6..9 the gateway in network byte order, bytes 10..11 the TCP/UDP port
// (little-endian). Words are little-endian.
struct TPortTcpIpConf {
  std::array<uint8_t, 12> Bytes{};
};
static_assert(sizeof(TPortTcpIpConf) == 12);

void TcpIpConfClear(TPortTcpIpConf& Conf);
constexpr int TcpIpConfWordCount() {
  return 6;
}
// Word N from 0 to 5; any other N reads 0 and writes nothing.
uint16_t TcpIpConfGetWord(const TPortTcpIpConf& Conf, int N);
void TcpIpConfSetWord(TPortTcpIpConf& Conf, int N, uint16_t Value);
uint8_t TcpIpConfGetMaskBits(const TPortTcpIpConf& Conf);
void TcpIpConfSetMaskBits(TPortTcpIpConf& Conf, uint8_t Bits);
uint8_t TcpIpConfGetPortNr(const TPortTcpIpConf& Conf);
void TcpIpConfSetPortNr(TPortTcpIpConf& Conf, uint8_t N);
std::string TcpIpConfGetIP(const TPortTcpIpConf& Conf);
std::string TcpIpConfGetGateway(const TPortTcpIpConf& Conf);
// Empty after trimming means "0.0.0.0"; otherwise blanks are removed and StrToInAddr applies.
void TcpIpConfSetIP(TPortTcpIpConf& Conf, std::string_view Text);
void TcpIpConfSetGateway(TPortTcpIpConf& Conf, std::string_view Text);
std::string TcpIpConfGetMaskText(const TPortTcpIpConf& Conf);
uint16_t TcpIpConfGetPort(const TPortTcpIpConf& Conf);
void TcpIpConfSetPort(TPortTcpIpConf& Conf, uint16_t Port);
// "address:port".
std::string TcpIpConfGetEndpoint(const TPortTcpIpConf& Conf);

// ---- Progress of long operations ----

class TProgressUpdater {
 public:
  std::function<void(TProgressUpdater* Sender, float Position)> OnProgress;

  void Start();
  // Step := Span / Count, a Count below 1 taken as 1.
  void SetStep(int Count, float Span);
  void Step();
  // Position := X, at most 1.0; fires OnProgress.
  void SetPosition(float X);
  void Finish();
  // True from creation or Start until Finish: a writer that did not finish failed.
  bool IsUnfinished() const { return FState == 1; }
  float Position() const { return FPosition; }
  float StepSize() const { return FStep; }

 private:
  int FState = 1;
  float FStep = 0;
  float FPosition = 0;
};

// ---- Program log ----

// Entries are neither stored nor shown; callable from any thread.
class TDJvLogFile {
 public:
  static constexpr int LevelError = 0;
  static constexpr int LevelInfo = 2;

  void Add(std::string_view Title, std::string_view Text, int Level) const;
  void LogError(std::string_view Title, std::string_view Text) const;
  void LogInfo(std::string_view Title, std::string_view Text) const;
};

// The program log, created on first use.
TDJvLogFile& AppLogFile();

}  // namespace qor
