/*
 * Turns a list of IPsec tunnels into racoon's configuration, its key file and the scripts that set
 * the kernel's policies, and reads the list back from those files. Generate writes a tunnel only
 * when it is enabled and Unwritable gives no reason against it; IsWritten applies the same test
 * for firewall rules and routes, so that they agree. Parse joins the pieces by phase-1 id and by
 * peer address, then picks up the route flags. The list holds interface names while the files hold
 * networks, so both directions ask the owner to translate.
 */
#include "linuxconf/ipsec_settings.h"

#include <fmt/format.h>

#include <iterator>
#include <set>

#include "foundation/text_utils.h"
#include "foundation/validators.h"
#include "linuxconf/l2tp_settings.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxconf/safe_values.h"

namespace qor {

namespace {

// A null for an index outside the table lets Unwritable refuse the tunnel before Generate formats
// the name.
template <size_t N>
const char* NameAt(const char* const (&Table)[N], uint8_t Index) {
  return Index < N ? Table[Index] : nullptr;
}

// The last table entry (in table order) that occurs in the line before its first ";".
template <size_t N>
void ReadAlgorithm(const char* const (&Table)[N], std::string_view Line, uint8_t& Field) {
  Line = Line.substr(0, Line.find(';'));
  for (size_t i = 0; i < N; ++i) {
    // If no name occurs, the field keeps the value it had.
    if (Line.find(Table[i]) != std::string_view::npos) Field = static_cast<uint8_t>(i);
  }
}

// The words of a racoon line: blanks in quotes kept, its first ";" a break.
TLines RacoonWords(const std::string& Line) {
  std::string line = Line;
  size_t semicolon = line.find(';');
  // "lifetime time 120 sec;" becomes lifetime, time, 120 and sec, which is why Parse reads a
  // lifetime from word 2 and other numbers from word 1.
  if (semicolon != std::string::npos) line[semicolon] = ' ';
  TLines words;
  SplitQuotedWords(line, words);
  return words;
}

int32_t WordAsInt(const TLines& Words, size_t Index, int32_t Default) {
  return Index < Words.size() ? StrToIntDef(Words[Index], Default) : Default;
}

// Index of the line where the block that starts at Header ends; Lines.size() when its braces
// never close.
size_t BlockEnd(const TLines& Lines, size_t Header) {
  if (Lines[Header].find('{') == std::string::npos) return Header;
  int depth = 0;
  for (size_t i = Header; i < Lines.size(); ++i) {
    for (char c : Lines[i]) {
      if (c == '{') ++depth;
      if (c == '}') --depth;
    }
    // The depth is tested at the end of a line, so a line that closes one brace and opens another
    // does not end the block.
    if (depth < 1) return i;
  }
  return Lines.size();
}

// For words that go bare into racoon.conf, such as the log level; a blank, semicolon or brace
// would end the word there.
bool IsSafeIpsecWord(std::string_view Text) {
  if (Text.empty()) return false;
  for (char c : Text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
      return false;
  }
  return true;
}

// The peer in a tunnel mode word such as esp/tunnel/$2-198.51.100.7/unique;.
std::string PeerOfModeWord(std::string_view Word) {
  size_t dash = Word.rfind('-');
  if (dash == std::string_view::npos) return {};
  std::string_view rest = Word.substr(dash + 1);
  return std::string(rest.substr(0, rest.find('/')));
}

}  // namespace

// --- tunnels ----------------------------------------------------------------------------------

void TLinuxConf_IPsec_Item::Assign(const TLinuxConf_IPsec_Item& Source) {
  // The whole-object copy overwrites these three, so they are put back after it: the target takes
  // over the settings but keeps its own Local, Remote and Phase1Id.
  const std::string local = Local;
  const std::string remote = Remote;
  const int32_t phase1 = Phase1Id;
  *this = Source;
  Local = local;
  Remote = remote;
  Phase1Id = phase1;
}

void TLinuxConf_IPsec_Item::AssignPhase2(const TLinuxConf_IPsec_Item& Source) {
  Encryption2 = Source.Encryption2;
  Authentication2 = Source.Authentication2;
  PFSGroup = Source.PFSGroup;
  Lifetime2 = Source.Lifetime2;
}

std::string TLinuxConf_IPsec_Item::GetPolicyRemoteNetworks(std::string_view Name) const {
  return GetValue(SecurityPolicies, TLinuxConf_IPsec::StripTunnelPrefix(Name));
}

// Goes through Assign, so the copy keeps a new item's Local, Remote and Phase1Id. The list owns
// the item.
TLinuxConf_IPsec_Item* TLinuxConf_IPsec_List::AddCopy(const TLinuxConf_IPsec_Item& Item) {
  TLinuxConf_IPsec_Item* copy = AddItem();
  copy->Assign(Item);
  return copy;
}

TLinuxConf_IPsec_Item* TLinuxConf_IPsec_List::AddItem() {
  return Add(std::make_unique<TLinuxConf_IPsec_Item>());
}

// --- the group --------------------------------------------------------------------------------

TLinuxConf_IPsec::TLinuxConf_IPsec(TKXSetupCData* Configuration, TLinuxConf* Owner)
    : FOwner(Owner) {
  SetConfiguration(Configuration);
  FRacoonConf = AddFile("etc\\racoon\\racoon.conf", "");
  FPskFile = AddFile("etc\\racoon\\psk.txt", "");
  FUpScript = AddFile("etc\\racoon\\ipsec-ip-up", "");
  FDownScript = AddFile("etc\\racoon\\ipsec-ip-down", "");
  FToolsConf = AddFile("etc\\ipsec-tools.conf", "IPSECTOOLSCONF");
  // Reset goes through the five file pointers, so it must come after the AddFile calls.
  Reset();
}

void TLinuxConf_IPsec::Reset() {
  for (TLinuxConfFile* file : {FRacoonConf, FPskFile, FUpScript, FDownScript, FToolsConf}) {
    file->ReloadTemplate();
  }
  FLogLevel = "info";
  Tunnels.ClearItems();
  FWarnings.clear();
}

// The text is stored as given; Generate falls back to "info" when it is no plain word.
void TLinuxConf_IPsec::SetLogLevel(std::string_view Text) {
  FLogLevel = Trim(Text).empty() ? std::string("info") : std::string(Text);
}

// The answer rests on the owner's current interface addresses as well as on the tunnel: an
// interface that loses its address takes its tunnels out of the files, firewall rules and routes.
bool TLinuxConf_IPsec::IsWritten(const TLinuxConf_IPsec_Item& Tunnel) const {
  return Tunnel.Enabled && Unwritable(Tunnel).empty();
}

bool TLinuxConf_IPsec::HasEnabledTunnel() const {
  for (const auto& tunnel : Tunnels.Items()) {
    if (IsWritten(*tunnel)) return true;
  }
  return false;
}

// The number is the zero-based place in the list, and FindTunnelByInterfaceName counts the same
// way. Disabled tunnels still use up a number: with the first disabled, the second one's policy on
// eth0 is "ipsec1:eth0".
void TLinuxConf_IPsec::GetTunnelInterfaceNames(TLines& List) const {
  for (int i = 0; i < Tunnels.Count(); ++i) {
    const TLinuxConf_IPsec_Item& tunnel = *Tunnels.GetItem(i);
    if (!IsWritten(tunnel)) continue;
    for (const auto& policy : tunnel.SecurityPolicies) {
      List.push_back(fmt::format("ipsec{}:{}", i, NameOfLine(policy)));
    }
  }
}

TLinuxConf_IPsec_Item* TLinuxConf_IPsec::FindTunnelByInterfaceName(std::string_view Name) const {
  if (!StartsWith(Name, "ipsec")) return nullptr;
  std::string_view number = Name.substr(5);
  number = number.substr(0, number.find(':'));
  auto index = TryStrToInt(number);
  return index ? Tunnels.GetItem(*index) : nullptr;
}

// "ipsec1:eth0" gives "eth0", "ipsec1" gives an empty text, and a name without the prefix comes
// back unchanged.
std::string TLinuxConf_IPsec::StripTunnelPrefix(std::string_view Name) {
  if (!StartsWith(Name, "ipsec")) return std::string(Name);
  size_t colon = Name.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(Name.substr(colon + 1));
}

// A null list means the owner's own file; with neither, the flags stay as they are.
void TLinuxConf_IPsec::ReadAddRoutesForSelf(const TLines* Lines) {
  TLines own;
  if (Lines == nullptr) {
    if (FOwner == nullptr) return;
    own = FOwner->GetRootFile(TLinuxConf::rfQorConf)->Lines();
    Lines = &own;
  }
  for (int i = 0; i < Tunnels.Count(); ++i) {
    TLinuxConf_IPsec_Item& tunnel = *Tunnels.GetItem(i);
    if (!tunnel.Enabled) continue;
    // The key was written with the tunnel's place at generation, which its phase-1 id keeps;
    // disabled tunnels before it are not read back, so its place in this list may be lower.
    const int index = tunnel.Phase1Id > 0 ? tunnel.Phase1Id - 1 : i;
    const std::string value = GetValue(*Lines, fmt::format("IPsec.{}.AddRoutesForSelf", index));
    const auto number = TryStrToInt(value);
    // A number counts as true unless it is 0; other text must be "true", so a missing entry turns
    // the flag off.
    tunnel.AddRoutesForSelf = number ? *number != 0 : SameText(value, "true");
  }
}

// Without an owner the name is taken for the network itself, and InterfaceOfNetwork does the same
// the other way round.
std::string TLinuxConf_IPsec::LocalNetwork(std::string_view Name) const {
  return FOwner != nullptr ? FOwner->GetNetworkText(Name) : std::string(Name);
}

std::string TLinuxConf_IPsec::InterfaceOfNetwork(const std::string& Text) const {
  return FOwner != nullptr ? FOwner->InterfaceForNetwork(Text) : Text;
}

void TLinuxConf_IPsec::WriteTunnelRoutes(std::string_view Interface, TLines& Lines) const {
  TLines routes;
  for (const auto& tunnel : Tunnels.Items()) {
    if (!tunnel->AddRoutesForSelf || !IsWritten(*tunnel)) continue;
    for (const TLines* list : {&tunnel->SecurityAssociations, &tunnel->SecurityPolicies}) {
      for (const auto& entry : *list) {
        const std::string_view local = NameOfLine(entry);
        // An entry for the alias "eth0:1" belongs to the routes of "eth0", but its address is
        // looked up under the alias.
        if (TLinuxConf::BaseInterfaceName(local) != Interface) continue;
        const std::string address =
            FOwner != nullptr ? FOwner->GetInterfaceHostAddress(local) : std::string();
        // A local side without an address has no tunnel to route into.
        if (!IsSafeIPv4(address)) continue;
        for (const auto& remote : SplitDelimited(ValueOfLine(entry), ',')) {
          std::string line =
              IsSafeIPv4WithPrefix(remote)
                  ? fmt::format("ip route add to {} via {} src {}", remote, address, address)
                  : LeftOutLine("IPsec route");
          if (IndexOfText(routes, line) < 0) routes.push_back(std::move(line));
        }
      }
    }
  }
  Lines.insert(Lines.end(), routes.begin(), routes.end());
}

// Returns the first reason the tunnel cannot be written, worded to end a warning, or an empty text
// when it can. Generate relies on it: after this test it puts key, names and networks into the
// files without checking again.
std::string TLinuxConf_IPsec::Unwritable(const TLinuxConf_IPsec_Item& Tunnel) const {
  if (!IsSafeIPv4(Tunnel.RemotePeer)) return "its remote peer is no address";
  // The key is the rest of a line in psk.txt, so a line break in it would start another entry.
  if (!IsSafeLineValue(Tunnel.PreSharedKey)) return "its key holds a line break";
  if (NameAt(kEncryptionNames, Tunnel.Encryption1) == nullptr ||
      NameAt(kHashNames, Tunnel.Hash1) == nullptr ||
      NameAt(kEncryptionNames, Tunnel.Encryption2) == nullptr ||
      NameAt(kAuthenticationNames, Tunnel.Authentication2) == nullptr) {
    return "it names an unknown algorithm";
  }
  for (const TLines* list : {&Tunnel.SecurityAssociations, &Tunnel.SecurityPolicies}) {
    for (const auto& entry : *list) {
      const std::string local = LocalNetwork(NameOfLine(entry));
      // Tested before the form of the network, so that an interface without an address gets its
      // own message.
      if (local.empty()) {
        return fmt::format("its local side {} has no address",
                           IsSafeLineValue(NameOfLine(entry)) ? NameOfLine(entry) : "?");
      }
      if (!IsSafeIPv4WithPrefix(local)) return "its local side is no network";
      for (const auto& remote : SplitDelimited(ValueOfLine(entry), ',')) {
        if (!IsSafeIPv4WithPrefix(remote)) return "a remote network is no network";
      }
    }
  }
  return {};
}

// Rewrites the files from the tunnel list; L2TP adds its own keys, racoon sections and policies to
// the same files. Each enabled tunnel is judged once at the start, so files and warnings agree.
void TLinuxConf_IPsec::Generate() {
  FWarnings.clear();
  const TLinuxConf_L2TP* l2tp = FOwner != nullptr ? &FOwner->L2TP() : nullptr;
  // One entry per tunnel, where an empty text means it may be written; a disabled tunnel is sorted
  // out by written.
  TLines writable(static_cast<size_t>(Tunnels.Count()));
  for (int i = 0; i < Tunnels.Count(); ++i) {
    const TLinuxConf_IPsec_Item& tunnel = *Tunnels.GetItem(i);
    if (!tunnel.Enabled) continue;
    std::string why = Unwritable(tunnel);
    if (!why.empty()) {
      writable[static_cast<size_t>(i)] = "no";
      FWarnings.push_back(fmt::format("IPsec tunnel {} left out: {}", i + 1, why));
    }
  }
  auto written = [&](int Index) {
    return Tunnels.GetItem(Index)->Enabled && writable[static_cast<size_t>(Index)].empty();
  };

  TLines psk;
  for (int i = 0; i < Tunnels.Count(); ++i) {
    if (written(i)) {
      const TLinuxConf_IPsec_Item& tunnel = *Tunnels.GetItem(i);
      psk.push_back(fmt::format("{} {}", tunnel.RemotePeer, tunnel.PreSharedKey));
    }
  }
  if (l2tp != nullptr) l2tp->WritePreSharedKeys(psk);
  FPskFile->AssignLines(psk);

  TLines conf;
  conf.push_back(
      fmt::format("log {};", IsSafeIpsecWord(FLogLevel) ? FLogLevel : std::string("info")));
  conf.emplace_back("path pre_shared_key \"/etc/racoon/psk.txt\";");
  conf.emplace_back();
  if (l2tp != nullptr) l2tp->WriteRacoonSections(conf);
  for (int i = 0; i < Tunnels.Count(); ++i) {
    const TLinuxConf_IPsec_Item& t = *Tunnels.GetItem(i);
    if (!t.Enabled) continue;
    if (!written(i)) {
      conf.push_back(LeftOutLine(fmt::format("IPsec tunnel {}", i + 1)));
      conf.emplace_back();
      continue;
    }
    // The id counts from 1 and includes tunnels that are disabled or left out. It stands as ph1id
    // in the remote block and as remoteid in the sainfo blocks, and Parse joins the two by it.
    const int id = i + 1;
    const TLines head = {fmt::format("remote {} {{", t.RemotePeer),
                         fmt::format("    ph1id {};", id),
                         "",
                         "    exchange_mode main;",
                         "",
                         "    my_identifier address;",
                         fmt::format("    peers_identifier address {};", t.RemotePeer),
                         "    verify_identifier on;",
                         "",
                         "    initial_contact on;",
                         "    passive off;",
                         "",
                         "    proposal_check obey;",
                         "",
                         "    nat_traversal on;",
                         ""};
    conf.insert(conf.end(), head.begin(), head.end());
    if (t.DPD) {
      conf.push_back(fmt::format("    dpd_delay {};", t.DPDDelay));
      conf.push_back(fmt::format("    dpd_retry {};", t.DPDRetry));
      conf.push_back(fmt::format("    dpd_maxfail {};", t.DPDMaxFail));
      conf.emplace_back();
    }
    const TLines tail = {
        "    script \"/etc/racoon/phase1_tun\" phase1_up;",
        "    script \"/etc/racoon/phase1_tun\" phase1_down;",
        "    script \"/etc/racoon/phase1_tun\" phase1_dead;",
        "",
        "    proposal {",
        fmt::format("        lifetime time {} sec;", t.Lifetime1),
        fmt::format("        encryption_algorithm {};", NameAt(kEncryptionNames, t.Encryption1)),
        fmt::format("        hash_algorithm {};", NameAt(kHashNames, t.Hash1)),
        fmt::format("        dh_group {};", t.DHGroup1),
        "        authentication_method pre_shared_key;",
        "    }",
        "}",
        ""};
    conf.insert(conf.end(), tail.begin(), tail.end());
    for (const auto& entry : t.SecurityAssociations) {
      const std::string local = LocalNetwork(NameOfLine(entry));
      for (const auto& remote : SplitDelimited(ValueOfLine(entry), ',')) {
        const TLines sainfo = {
            fmt::format("sainfo address {} any address {} any {{", local, remote),
            fmt::format("    remoteid {};", id),
            fmt::format("    pfs_group {};", t.PFSGroup),
            fmt::format("    lifetime time {} sec;", t.Lifetime2),
            fmt::format("    encryption_algorithm {};", NameAt(kEncryptionNames, t.Encryption2)),
            fmt::format("    authentication_algorithm {};",
                        NameAt(kAuthenticationNames, t.Authentication2)),
            "    compression_algorithm deflate;",
            "}",
            ""};
        conf.insert(conf.end(), sainfo.begin(), sainfo.end());
      }
    }
  }
  FRacoonConf->AssignLines(conf);

  // The scripts act only when their first argument is this interface name; calls for other
  // interfaces run past the block.
  const std::string wan =
      FOwner != nullptr ? FOwner->Network().GetWrittenWANInterface() : std::string();
  const TLines header = {"#!/bin/sh",
                         "# This script is called with the following arguments:",
                         "#    Arg  Name                          Example",
                         "#    $1   WAN Interface name            ppp0",
                         "#    $2   WAN IP                        12.34.56.78;",
                         "",
                         fmt::format("if [ \"$1\" = \"{}\" ]; then", wan)};
  TLines up = header;
  TLines down = header;
  up.emplace_back("    logger \"ipsec-ip-up: config for $1:$2\"");
  down.emplace_back("    logger \"ipsec-ip-down: config for $1:$2\"");
  if (l2tp != nullptr) {
    l2tp->WriteIPsecUpPolicies(up);
    l2tp->WriteIPsecDownPolicies(down);
  }
  // Reading gives every tunnel of a peer all of the peer's policies: a policy written once for
  // each would come back twice as often on every read, so each is written once.
  std::set<std::string> policies;
  for (int i = 0; i < Tunnels.Count(); ++i) {
    if (!written(i)) continue;
    const TLinuxConf_IPsec_Item& t = *Tunnels.GetItem(i);
    const std::string& peer = t.RemotePeer;
    for (const auto& entry : t.SecurityPolicies) {
      const std::string local = LocalNetwork(NameOfLine(entry));
      for (const auto& remote : SplitDelimited(ValueOfLine(entry), ',')) {
        if (!policies.insert(fmt::format("{} {} {}", peer, local, remote)).second) continue;
        // Both scripts start with the deletes: the down script to take the policies away, the up
        // script so that an older copy does not stand in the way of spdadd. The outbound policy
        // runs local to remote between $2 and the peer, the inbound one the other way round.
        const TLines both = {
            fmt::format("    # IPsec policy for peer {} from local {} to remote {}", peer, local,
                        remote),
            fmt::format("    /bin/echo \"spddelete {} {} any -P out ipsec "
                        "esp/tunnel/$2-{}/unique;\" | /usr/sbin/setkey -c",
                        local, remote, peer),
            fmt::format("    /bin/echo \"spddelete {} {} any -P in ipsec "
                        "esp/tunnel/{}-$2/unique;\" | /usr/sbin/setkey -c",
                        remote, local, peer)};
        up.insert(up.end(), both.begin(), both.end());
        down.insert(down.end(), both.begin(), both.end());
        // Parse reads policies back from the outbound line only; its three words with a dot are
        // the local network, the remote network and the tunnel word. Changing the line's form
        // means changing Parse too.
        up.push_back(
            fmt::format("    /bin/echo \"spdadd {} {} any -P out ipsec "
                        "esp/tunnel/$2-{}/unique;\" | /usr/sbin/setkey -c",
                        local, remote, peer));
        up.push_back(
            fmt::format("    /bin/echo \"spdadd {} {} any -P in ipsec "
                        "esp/tunnel/{}-$2/unique;\" | /usr/sbin/setkey -c",
                        remote, local, peer));
        up.emplace_back();
        down.emplace_back();
      }
    }
  }
  up.emplace_back("fi");
  down.emplace_back("fi");
  FUpScript->AssignLines(up);
  FDownScript->AssignLines(down);
  if (HasEnabledTunnel() || (l2tp != nullptr && l2tp->UsesIPsec())) FToolsConf->ReloadTemplate();
}

// Rebuilds the list in passes: remote and sainfo blocks are collected and joined by id, then keys,
// policies and route flags are added. The order counts, since keys and policies are matched by the
// peer address of tunnels already in the list. A disabled or left-out tunnel has no block in the
// files and so does not come back.
void TLinuxConf_IPsec::Parse() {
  Tunnels.ClearItems();
  // Racoon sections of L2TP servers are no tunnels of this list.
  TLines skip = {"anonymous"};
  if (FOwner != nullptr && FOwner->L2TP().UsesIPsec()) {
    const TLACLNSStringList& lacs = FOwner->L2TP().LACs();
    // Lower case, because the configuration lines are lowered before the peer is compared.
    for (int i = 0; i < lacs.Count(); ++i) skip.push_back(LowerCase(lacs.GetLAC(i)->LNSAddress));
  }
  FLogLevel = "info";

  TLines lines;
  for (const auto& line : FRacoonConf->Lines()) lines.push_back(LowerCase(Trim(line)));
  std::vector<std::unique_ptr<TLinuxConf_IPsec_Item>> tunnels;
  std::vector<std::unique_ptr<TLinuxConf_IPsec_Item>> associations;
  size_t i = 0;
  while (i < lines.size()) {
    const std::string& line = lines[i];
    const bool isSainfo = StartsWith(line, "sainfo ");
    const bool isRemote = StartsWith(line, "remote ");
    if (StartsWith(line, "log ")) {
      TLines words;
      SplitQuotedWords(ReplaceAll(line, ";", ""), words);
      if (words.size() > 1) FLogLevel = words[1];
    }
    if (!isSainfo && !isRemote) {
      ++i;
      continue;
    }
    const size_t end = BlockEnd(lines, i);
    // When the braces never close, end is one past the last line; the clamp keeps the loops inside
    // the list, and the scan goes on with the next line so that later blocks are still found.
    const size_t last = std::min(end, lines.size() - 1);
    TLines header;
    SplitQuotedWords(line, header);
    auto record = std::make_unique<TLinuxConf_IPsec_Item>();
    TLinuxConf_IPsec_Item& r = *record;
    if (isSainfo) {
      r.Phase1Id = -1;
      if (header.size() > 6) {
        r.Local = InterfaceOfNetwork(header[2]);
        r.Remote = header[5];
        r.Phase1Id = 1;
      }
      for (size_t j = i + 1; j <= last; ++j) {
        const TLines words = RacoonWords(lines[j]);
        if (words.size() < 2) continue;
        const std::string& key = words[0];
        if (key == "remoteid") r.Phase1Id = WordAsInt(words, 1, 1);
        if (key == "pfs_group") r.PFSGroup = static_cast<uint8_t>(WordAsInt(words, 1, 5));
        if (key == "lifetime") r.Lifetime2 = WordAsInt(words, 2, 120);
        if (key == "encryption_algorithm") ReadAlgorithm(kEncryptionNames, lines[j], r.Encryption2);
        if (key == "authentication_algorithm") {
          ReadAlgorithm(kAuthenticationNames, lines[j], r.Authentication2);
        }
      }
      associations.push_back(std::move(record));
    } else {
      // Off until a dpd line turns up, as Generate writes those lines only when DPD is on.
      r.DPD = false;
      const std::string peer = header.size() > 1 ? header[1] : std::string();
      // Whole names only: 10.0.0.1 is no LNS at 10.0.0.11.
      if (IndexOfText(skip, peer) < 0) {
        r.Enabled = true;
        r.Phase1Id = 1;
        r.RemotePeer = peer;
      }
      for (size_t j = i + 1; j <= last; ++j) {
        const TLines words = RacoonWords(lines[j]);
        if (words.size() < 2) continue;
        const std::string& key = words[0];
        if (key == "ph1id") r.Phase1Id = WordAsInt(words, 1, 1);
        if (key == "dh_group") r.DHGroup1 = static_cast<uint8_t>(WordAsInt(words, 1, 5));
        if (key == "lifetime") r.Lifetime1 = WordAsInt(words, 2, 120);
        if (key == "encryption_algorithm") ReadAlgorithm(kEncryptionNames, lines[j], r.Encryption1);
        if (key == "hash_algorithm") ReadAlgorithm(kHashNames, lines[j], r.Hash1);
        if (key == "dpd_delay" || key == "dpd_retry" || key == "dpd_maxfail") {
          r.DPD = true;
          const auto value =
              static_cast<uint16_t>(WordAsInt(words, 1, key == "dpd_delay" ? 60 : 5));
          (key == "dpd_delay"   ? r.DPDDelay
           : key == "dpd_retry" ? r.DPDRetry
                                : r.DPDMaxFail) = value;
        }
      }
      if (r.Enabled) tunnels.push_back(std::move(record));
    }
    i = end < lines.size() ? end + 1 : i + 1;
  }

  for (auto& tunnel : tunnels) {
    if (tunnel->Phase1Id <= 0) continue;
    tunnel->SecurityAssociations.clear();
    for (const auto& sa : associations) {
      if (sa->Phase1Id != tunnel->Phase1Id || sa->Local.empty()) continue;
      // Phase 2 settings are held per tunnel, so when its sainfo blocks differ, the last one read
      // counts.
      tunnel->AssignPhase2(*sa);
      const std::string old = GetValue(tunnel->SecurityAssociations, sa->Local);
      SetValue(tunnel->SecurityAssociations, sa->Local,
               old.empty() ? sa->Remote : old + "," + sa->Remote);
    }
    Tunnels.Add(std::move(tunnel));
  }

  for (const auto& tunnel : Tunnels.Items()) {
    tunnel->PreSharedKey.clear();
    // The key file is read as it stands, not lowered like racoon.conf, since case matters in a
    // key.
    for (const auto& line : FPskFile->Lines()) {
      std::string_view text = line;
      text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
      const size_t blank = text.find(' ');
      if (blank == std::string_view::npos) continue;
      if (text.substr(0, blank) == tunnel->RemotePeer) {
        // The key is all that follows the first blank, further blanks included. With several lines
        // for a peer the last one counts.
        tunnel->PreSharedKey = std::string(text.substr(blank + 1));
      }
    }
  }

  // Peer = local=remote pairs in the order of the up script.
  TLines collection;
  for (const auto& line : FUpScript->Lines()) {
    if (line.find("spdadd ") == std::string::npos || line.find(" out ") == std::string::npos) {
      continue;
    }
    TLines counted;
    for (const auto& word : SplitDelimited(Trim(line), ' ')) {
      if (word.find('.') != std::string::npos) counted.push_back(word);
    }
    // A line with another count is not in the form Generate writes for a tunnel and is passed
    // over.
    if (counted.size() != 3) continue;
    std::string local = counted[0];
    if (!IsValidAddress(local, 1 | 2 | 4)) continue;
    local = InterfaceOfNetwork(local);
    const std::string& remote = counted[1];
    if (!IsValidAddress(remote, 1 | 2 | 4)) continue;
    std::string peer = counted[2];
    if (!IsValidAddress(peer, 1 | 2 | 4)) {
      // The peer stands whole in the tunnel word: 10.0.0.1 is not 10.0.0.11.
      const std::string inWord = PeerOfModeWord(peer);
      peer.clear();
      for (const auto& tunnel : Tunnels.Items()) {
        if (tunnel->RemotePeer == inWord) {
          peer = tunnel->RemotePeer;
          break;
        }
      }
      if (peer.empty()) continue;
    }
    // The tab parts the peer from the pair, whose own "=" stays free for NameOfLine and
    // ValueOfLine.
    collection.push_back(peer + "\t" + local + "=" + remote);
  }
  for (const auto& tunnel : Tunnels.Items()) {
    tunnel->SecurityPolicies.clear();
    for (const auto& item : collection) {
      const size_t tab = item.find('\t');
      if (item.substr(0, tab) != tunnel->RemotePeer) continue;
      const std::string pair = item.substr(tab + 1);
      const std::string local(NameOfLine(pair));
      const std::string old = GetValue(tunnel->SecurityPolicies, local);
      const std::string remote(ValueOfLine(pair));
      SetValue(tunnel->SecurityPolicies, local, old.empty() ? remote : old + "," + remote);
    }
  }
  // Comes last, because it finds its keys by the enabled tunnels and their phase-1 ids.
  ReadAddRoutesForSelf();
}

}  // namespace qor
