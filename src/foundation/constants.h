/*
 * Ties stored codes to display text by position and describes sets of grid rows as 32-bit masks. A
 * port or device field's ordinal serves twice, as index into its caption table and as bit number
 * in a mask, so the order of the enumerations is part of the contract. FieldBits and AllFieldBits
 * build the row masks at compile time, and NarrowCurrentFieldMasks combines them into
 * CurrentPortFields and CurrentDeviceFields, the only mutable state here. Sparse code ranges go
 * through SparseNames, which leaves gaps empty, while dense ones are plain arrays whose entries
 * must stay in code order.
 */
#pragma once

// The program-wide vocabulary: field numbering, grid captions, names of protocols, modes, object
// kinds and sub-versions, file kinds, parameter masks and the fixed value lists. Every text is
// Windows-1252 bytes, like the rest of the model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qor {

// Inserting a member renumbers those after it, which shifts their captions and mask bits together.
// The 30 members use bits 0 to 29, and AllFieldBits accepts one more before its shift reaches the
// width of the mask.
enum TKXPortFields : uint8_t {
  kx_pfEmpty,
  kx_pfProtocol,
  kx_pfBaudRate,
  kx_pfParity,
  kx_pfStopBit,
  kx_pfDataBits,
  kx_pfModemChatFile,
  kx_pfCommunicationMode,
  kx_pfTcpIP,
  kx_pfPollingAnsweringDelay,
  kx_pfPortLinkAddress,
  kx_pfPortLinkAddressLength,
  kx_pfIECPortASDUAddress,
  kx_pfLengthOfASDUAddress,
  kx_pfIECObjectLength,
  kx_pfCauseOfTransmissionLength,
  kx_pfUpProtocolSubVersion,
  kx_pfAllowRouting,
  kx_pfQueryTimeout,
  kx_pfFailedQueryCountfordisablingcontr,
  kx_pfQueryIntervalforRetryBalmode,
  kx_pfSupressEcho,
  kx_pfReplaceEventhrs,
  kx_pfWatchdog,
  kx_pfTimeSettings,
  kx_pfAllowTimeSync,
  kx_pfControlTakeOverDOobjAddr,
  kx_pfControlTakeOverDIobjAddr,
  kx_pfTimezone,
  kx_pfComment,
};
// Taken from the last member, so a field added after kx_pfComment is not counted until this line
// names it.
inline constexpr std::size_t KXPortFieldCount = kx_pfComment + 1;

// Member 0 stands for the header row: it has a caption but AllFieldBits leaves it out of the
// masks. The last ordinal is 22, so the masks have spare bits.
enum TKXDeviceFields : uint8_t {
  kx_dfEmpty,
  kx_dfObjects,
  kx_dfLinkaddr,
  kx_dfLinkaddrlen,
  kx_dfASDUaddr,
  kx_dfASDUaddrlen,
  kx_dfObjectaddrlen,
  kx_dfCauseOfTransmissionLength,
  kx_dfInUse,
  kx_dfPort,
  kx_dfProtocolSubVersion,
  kx_dfProtocol,
  kx_dfMinuteTimeSync,
  kx_dfTimeSyncInterval,
  kx_dfForwardGI,
  kx_dfTimeSyncForward,
  kx_dfTakeover,
  kx_dfSignalBlocking,
  kx_dfLoadXML,
  kx_dfBRCB,
  kx_dfReplaceEventhrs,
  kx_dfASDUtransfer,
  kx_dfComment,
};
// Sizes the caption table and AllDeviceFields, so the named member has to remain the last one.
inline constexpr std::size_t KXDeviceFieldCount = kx_dfComment + 1;

// Ordinals run to 51, so unlike port and device fields these do not fit a 32-bit mask: from
// kx_ofRawMax (32) on, the shift in FieldBits would be undefined.
enum TKXObjectFields : uint8_t {
  kx_ofEmpty,
  kx_ofDevnr,
  kx_ofObjnr,
  kx_ofType,
  kx_ofAnalogGroup,
  kx_ofSubTypeUp,
  kx_ofSubTypeDown,
  kx_ofSubType,
  kx_ofInvert,
  kx_ofFnCode,
  kx_ofInfonr,
  kx_ofIndex,
  kx_ofObjAddrDown,
  kx_of61850Dataset,
  kx_of61850,
  kx_ofObjAddrUp,
  kx_oqjTolerantph,
  kx_oqjIntolerantph,
  kx_oqjBaseper,
  kx_oqjChangecnt,
  kx_oqjLockoutMult,
  kx_oqjImpcnt,
  kx_oqjDIDOAIAOno,
  kx_oqjPulseLen,
  kx_oqjPulseCount,
  kx_oqjMeasRange,
  kx_oqjAvgper,
  kx_oqjZerozone,
  kx_ofComment,
  kx_ofDB1Fs,
  kx_ofDB2Fs,
  kx_ofRawMin,
  kx_ofRawMax,
  kx_ofScaleMin,
  kx_ofScaleMax,
  kx_ofForbPorts,
  kx_ofCritMinFsOnEvNr,
  kx_ofCritMaxFsOffEvNr,
  kx_ofForbidCalling,
  kx_ofChNr,
  kx_ofNoFlags,
  kx_ofNoCsvLog,
  kx_ofNoMainLog,
  kx_offModule,
  kx_offLEDno,
  kx_offFormula,
  kx_offDOaddr,
  kx_offExecutionCount,
  kx_offDelay,
  kx_offDenyDO,
  kx_offBlinkLED,
  kx_offEnableFirstControl,
};
inline constexpr std::size_t KXObjectFieldCount = kx_offEnableFirstControl + 1;

// The values index XmlParserNames, so 0 gives "dxml" and 1 gives "oxml".
enum TXMLParserType : uint8_t { xml_msdom = 0, xml_oxml = 1 };

namespace detail {

// Tables indexed by code where most codes have no name.
template <std::size_t N>
constexpr std::array<std::string_view, N> SparseNames(
    std::initializer_list<std::pair<std::size_t, std::string_view>> Entries) {
  // Codes not listed keep a default string_view, which is empty and has a null data() pointer.
  // Test empty() before handing data() to anything that expects a C string.
  std::array<std::string_view, N> names{};
  // at() throws for an index of N or more, which constant evaluation does not allow, so a code too
  // large for its table stops the build. If a code is listed twice, the later name wins.
  for (const auto& [index, name] : Entries) names.at(index) = name;
  return names;
}

}  // namespace detail

// A 32-bit set over a field enumeration: bit N stands for the field with ordinal N.
template <typename Field>
constexpr uint32_t FieldBits(std::initializer_list<Field> Fields) {
  uint32_t bits = 0;
  // The one is unsigned, so bit 31 is still a valid shift; ordinals must stay below 32.
  // FieldBits({kx_dfLoadXML, kx_dfBRCB}) sets bits 18 and 19 and gives 0xC0000. Repeated fields do
  // no harm because the bits are combined with OR.
  for (Field field : Fields) bits |= uint32_t{1} << static_cast<unsigned>(field);
  return bits;
}

// Every field of an enumeration of `Count` fields except its empty field 0.
constexpr uint32_t AllFieldBits(std::size_t Count) {
  // For 23 fields, (1 << 23) - 1 is 0x7FFFFF, and clearing bit 0 leaves 0x7FFFFE. Count may be at
  // most 31, since shifting a 32-bit value by 32 is undefined.
  return ((uint32_t{1} << Count) - 1) & ~uint32_t{1};
}

inline constexpr std::array<std::string_view, 2> XmlParserNames = {"dxml", "oxml"};

// Position 0 agrees with product type 0, the QJ line, which NarrowCurrentFieldMasks treats
// separately.
inline constexpr std::array<std::string_view, 10> ProductTypeNames = {
    "KXD/QJ", "KXF", "KXH", "QJN", "QJW", "KXQ", "KXS", "KXJ", "None", "Unknown"};

// Captions follow TKXPortFields by position. The array size rejects a surplus entry, but a missing
// one compiles and leaves an empty caption at the end with the others shifted, so add a caption at
// the same place as its field.
inline constexpr std::array<std::string_view, KXPortFieldCount> PortFieldCaptions = {
    "",
    "Protocol",
    "Baud Rate",
    "Parity",
    "Stop Bit",
    "Data Bits",
    "Modem Settings",
    "Communication Mode",
    "IP Address",
    "Polling(v)/Answering(^) Delay [ms]",
    "Port Link Address/Transp.con. Group",
    "Length of Link Address",
    "IEC Port ASDU Address",
    "Length of ASDU Address",
    "IEC Object Length",
    "Cause of Transmission Length",
    "Up Protocol SubVersion",
    "Allow Routing",
    "Query Timeout [ms]",
    "Failed Query Count for disabling contr.",
    "Retry Query/Test Interval [s]",
    "Suppress Echo",
    "Replace Event hrs",
    "Watchdog",
    "Time",
    "Allow Timesync",
    "Control takeover DO obj.addr.",
    "Control takeover DI obj.addr.",
    "Time Zone",
    "Comment",
};

// In TKXDeviceFields order, under the same rule as the port captions: a forgotten entry is not
// caught by the compiler.
inline constexpr std::array<std::string_view, KXDeviceFieldCount> DeviceFieldCaptions = {
    "Device nr -->",
    "Objects",
    "Link addr",
    "Link addr len",
    "ASDU addr",
    "ASDU addr len",
    "Object addr len",
    "Cause of Transmission Length",
    "In Use",
    "Port",
    "Protocol SubVersion",
    "Protocol",
    "Periodical Time Sync",
    "Time Sync Interval",
    "GI Forwarding",
    "Time Sync Forwarding",
    "Control Takeover Valid",
    "Signals Blocking obj.addr.^ ",
    "Load XML",
    "BRCB Conf",
    "Replace Event hrs",
    "ASDU transfer",
    "Comment",
};

// File kind numbers, shared by the loader/saver, the save history, the product's dialog kinds
// and the file dialogs.
inline constexpr uint8_t cFileKindNone = 0;  // handed to the loader/saver: detect the kind
inline constexpr uint8_t cFileKindCSV = 1;
inline constexpr uint8_t cFileKindBIN = 2;
inline constexpr uint8_t cFileKindTarXz = 3;
inline constexpr uint8_t cFileKindUnknown = 4;  // all files; to the loader/saver: detect the kind
// Shares ".csv" with kinds 1 and 7, so an extension alone cannot tell these three apart.
inline constexpr uint8_t cFileKindPointList = 5;
inline constexpr uint8_t cFileKindXML = 6;
inline constexpr uint8_t cFileKindSignalTable = 7;

// Indexed by file kind.
inline constexpr std::array<std::string_view, 8> FileKindExtensions = {
    "", ".csv", ".bin", ".tar.xz", "", ".csv", ".xml", ".csv"};
// The same extensions without the leading dot, in the same positions; kinds 0 and 4 have none.
inline constexpr std::array<std::string_view, 8> FileKindSuffixes = {"", "csv", "bin", "tar.xz",
                                                                     "", "csv", "xml", "csv"};
// Each filled entry is a caption, a bar and a file pattern. An entry is picked by file kind, so
// the order must follow the kind numbers and not the wanted order in a dialog.
inline constexpr std::array<std::string_view, 8> FileKindFilters = {
    "",
    "Comma Separated Values (*.csv)|*.csv",
    "Binary File (*.bin)|*.bin",
    "Compressed Setup(*.tar.xz)|*.tar.xz",
    "All Files (*.*)|*",
    "SorvoK obj. Export (*.csv)|*.csv",
    "XML(*.xml)|*.xml",
    "Signal Table export (*.csv)|*.csv",
};

// The communication modes a port stores.
enum TCommMode : uint8_t {
  kCommModeNoControl = 0,
  kCommModeRtsCts = 1,
  kCommModeModemCallout = 2,
  kCommModeTcpIpLegacy = 3,  // server or client by the protocol's direction
  kCommModeTcpIpClient = 4,
  kCommModeTcpIpServer = 5,
};

// In TCommMode order, so the stored mode is the index; check it against 0..5 first.
inline constexpr std::array<std::string_view, 6> CommModeNames = {
    "No Control",    "RTS/CTS Control", "Modem Callout",
    "Tcp/Ip Legacy", "Tcp/Ip Client",   "Tcp/Ip Server"};
// Ports in these modes carry an IP address and a network interface instead of line settings.
inline constexpr uint32_t TcpIpCommModes =
    FieldBits<int>({kCommModeTcpIpLegacy, kCommModeTcpIpClient, kCommModeTcpIpServer});
constexpr bool IsTcpIpCommMode(int Mode) {
  // The range test comes first because shifting by a negative amount or by 32 and more is
  // undefined. The mask has bits 3, 4 and 5 set, which is 56: mode 4 gives 56 >> 4 = 3, whose
  // lowest bit is 1, so true; mode 2 gives 14, whose lowest bit is 0, so false.
  return Mode >= 0 && Mode < 32 && (TcpIpCommModes >> Mode & 1) != 0;
}

// The protocol codes a port stores. Up (^) is towards the control centre, down (v) towards the
// field devices; the model counts every odd code as downward.
enum TProtocol : int32_t {
  // Zero is a real protocol, so a zeroed code reads as IEC 60870 upward. Absence is prNone or a
  // negative code.
  prIec60870Up = 0,
  prIec60870Down = 1,
  prModbusUp = 2,
  prModbusDown = 3,
  prSorvoDown = 7,
  prEn62056Up = 8,
  prEn62056Down = 9,
  prSpaBusDown = 11,
  prIec61850Down = 13,
  prWebServer = 14,
  prDnp3Down = 15,
  prGprsModem = 17,
  prTransparent = 18,
  prIec60870UpSetup = 20,
  prNone = 22,
  prKamstrupMp = 23,
  prEventGenerator = 25,
  prSms = 26,
  // Odd like ICMP and GPS, so IsDownwardProtocol returns true for it. Any new code must take its
  // parity from the direction it should count as.
  prTerminal = 27,
  prIcmp = 29,
  prGps = 31,
};
// A negative code (no port) is no direction.
constexpr bool IsDownwardProtocol(int Protocol) {
  // In C++ -1 % 2 is -1, which is not zero, so without the sign test a port code of -1 would count
  // as downward.
  return Protocol > 0 && Protocol % 2 != 0;
}
// IEC 60870 in either direction; the set-up protocol (prIec60870UpSetup) is not counted.
constexpr bool IsIec60870Protocol(int Protocol) {
  return Protocol == prIec60870Up || Protocol == prIec60870Down;
}
// Covers both directions; combine it with IsDownwardProtocol to separate code 3 from code 2.
constexpr bool IsModbusProtocol(int Protocol) {
  return Protocol == prModbusUp || Protocol == prModbusDown;
}

// Sized for the highest code, 31. Gaps such as 4 or 16 give an empty text, and a code outside
// 0..31 must be caught before indexing.
inline constexpr auto ProtocolNames = detail::SparseNames<32>({
    {prIec60870Up, "IEC 60870 ^"},
    {prIec60870Down, "IEC 60870 v"},
    {prModbusUp, "ModBus ^"},
    {prModbusDown, "ModBus v"},
    {prSorvoDown, "Sorvo v"},
    {prEn62056Up, "EN 62056-21:2003 ^"},
    {prEn62056Down, "EN 62056-21:2003 v"},
    {prSpaBusDown, "SPA-Bus v"},
    {prIec61850Down, "61850 v"},
    {prWebServer, "WebServer"},
    {prDnp3Down, "DNP 3.0 v"},
    {prGprsModem, "GPRS Modem"},
    {prTransparent, "Transp.con."},
    {prIec60870UpSetup, "IEC 60870 ^ setup"},
    {prNone, "None"},
    {prKamstrupMp, "Kamstrup MP"},
    {prEventGenerator, "Event generator"},
    {prSms, "SMS"},
    {prTerminal, "Terminal"},
    {prIcmp, "ICMP"},
    {prGps, "GPS"},
});
// Both Modbus directions read "ModBus" here, so a short name cannot always be turned back into a
// code; ProtocolNames keeps the two apart.
inline constexpr auto ProtocolShortNames = detail::SparseNames<32>({
    {prIec60870Up, "IEC ^"},
    {prIec60870Down, "IEC v"},
    {prModbusUp, "ModBus"},
    {prModbusDown, "ModBus"},
    {prSorvoDown, "Sorvo v"},
    {prEn62056Up, "EN 62056-21:2003 ^"},
    {prEn62056Down, "EN 62056-21:2003 v"},
    {prSpaBusDown, "SPA-Bus v"},
    {prIec61850Down, "61850 v"},
    {prWebServer, "WebServer"},
    {prDnp3Down, "DNP 3.0 v"},
    {prGprsModem, "GPRS Modem"},
    {prTransparent, "Transp.con."},
    {prIec60870UpSetup, "IEC^ setup"},
    {prNone, "None"},
    {prKamstrupMp, "Kamstrup MP"},
    {prEventGenerator, "EventGenerator"},
    {prSms, "SMS"},
    {prTerminal, "Terminal"},
    {prIcmp, "ICMP"},
    {prGps, "GPS"},
});

// The kinds of data object, as an object's type field stores them; `Objekt` repeats them as its
// own (Objekt::kTypeDI).
enum TObjectKind : uint8_t {
  kTypeDI = 0,
  kTypeAI = 1,
  kTypeCN = 2,
  // Outputs start at 100, so subtracting 100 gives the index into OutputKindNames: 0 for DO and 1
  // for AO. Input kinds index InputKindNames directly.
  kTypeDO = 100,
  kTypeAO = 101,
};

// The 102 slots let the stored type index the table without conversion; slots 3 to 99 are empty.
inline constexpr auto ObjectKindNames = detail::SparseNames<102>(
    {{kTypeDI, "DI"}, {kTypeAI, "AI"}, {kTypeCN, "CN"}, {kTypeDO, "DO"}, {kTypeAO, "AO"}});

// The on-board I/O a product carries (`TProductConfSettings::IoKind`).
enum TIoKind : uint8_t {
  kIoKindNone = 0,
  kIoKindQJLine = 1,  // the QJ line's I/O modules (product type 0)
  kIoKindQJN = 2,
  kIoKindQJW = 3,
  kIoKindKXPIO = 4,  // the KXPIO module
  kIoKindKXP2B = 5,  // the KXP2 I/O variants of expansion letters B, D and E
  kIoKindKXP2D = 6,
  kIoKindKXP2E = 7,
};
constexpr bool IsKXP2IoKind(int Kind) {
  // Relies on the three KXP2 kinds being consecutive, 5 to 7; a new variant belongs next to them
  // with the bounds adjusted.
  return Kind >= kIoKindKXP2B && Kind <= kIoKindKXP2E;
}
// The KXPIO module or a KXP2 variant.
constexpr bool IsKXPIoKind(int Kind) {
  // True for kinds 4 to 7.
  return Kind == kIoKindKXPIO || IsKXP2IoKind(Kind);
}

// Code 99 stands for no sub-version.
inline constexpr auto SubVersionNames = detail::SparseNames<100>({
    {0, "IEC101UB"},
    {1, "IEC101B"},
    {2, "IEC103"},
    {3, "IEC104"},
    {7, "Standard"},
    {8, "Satec"},
    {9, "Sepam"},
    {10, "IntegraNormal"},
    {11, "IntegraInverted"},
    {12, "SchneiderVIP"},
    {13, "SorvoL"},
    {14, "SorvoLa"},
    {15, "SorvoLc"},
    {16, "SorvoWz"},
});

// The same index means another port in GPSPortNamesC: 1 is "3-RS232" here but "-" there. Choose
// the table by product before showing or reading a value.
inline constexpr std::array<std::string_view, 4> GPSPortNames = {"Optical", "3-RS232", "5-RS422",
                                                                 "-"};
// The GPS port choices of the KXH, KXQ and KXS products.
inline constexpr std::array<std::string_view, 4> GPSPortNamesC = {"Optical", "-", "C4-RS485", "C1"};

// Values 5 to 7 have placeholder texts, so all eight values of a three-bit code can be shown
// without a range error.
inline constexpr std::array<std::string_view, 8> TimeTagNames = {
    "Without Time",
    "With KX's Short Time",
    "With KX's Long Time",
    "With Short Time if got with time tag",
    "With Long Time if got with time tag",
    "?(5)",
    "?(6)",
    "?(7)",
};
// Same positions as TimeTagNames, so one code serves both tables.
inline constexpr std::array<std::string_view, 8> TimeTagShortNames = {
    "NTime", "STime", "LTime", "NTime/STime", "NTime/LTime", "?(5)", "?(6)", "?(7)"};

// The two DI sub-types followed by the three AI sub-types, so an AI sub-type sits two places later
// than in AISubTypeNames: "Normalized" is 0 there and 2 here.
inline constexpr std::array<std::string_view, 5> ValueTypeNames = {
    "Single", "Double", "Normalized", "Floating Point", "Step Position"};

// The position is not the count: index 2 means 5 executions and index 3 means no limit.
inline constexpr std::array<std::string_view, 4> ExecutionCountNames = {"-", "1", "5", "Infinity"};

// Indexed by the +WS46 network selection value of the modem.
inline constexpr auto NetworkModeNames = detail::SparseNames<26>({
    {12, "Fixed to GSM EDGE"},
    {22, "Fixed to UTRAN"},
    {25, "Automatic(EDGE or UTRAN)"},
});

inline constexpr std::array<std::string_view, 3> PppAuthNames = {"", "PAP", "CHAP"};

// Can be indexed by a bool, false giving "No"; YesNoNames has the opposite order and cannot.
inline constexpr std::array<std::string_view, 2> NoYesNames = {"No", "Yes"};

inline constexpr uint32_t AllDeviceFields = AllFieldBits(KXDeviceFieldCount);
// Lacks the Load XML and BRCB rows, bits 18 and 19. NarrowCurrentFieldMasks adds them when the
// product supports IEC 61850, turning 0x53DF76 into 0x5FDF76.
inline constexpr uint32_t KXDDeviceFields =
    AllDeviceFields &
    ~FieldBits({kx_dfLinkaddrlen, kx_dfCauseOfTransmissionLength, kx_dfTimeSyncInterval,
                kx_dfLoadXML, kx_dfBRCB, kx_dfASDUtransfer});
// Still contains the two IEC 61850 rows, which NarrowCurrentFieldMasks clears for a product
// without that support.
inline constexpr uint32_t DeviceFieldsNoReplace =
    AllDeviceFields & ~FieldBits({kx_dfReplaceEventhrs});

// Bits 1 to 29; the port masks below are made from it by subtraction, so a new port field appears
// in each of them unless it is excluded there.
inline constexpr uint32_t AllPortFields = AllFieldBits(KXPortFieldCount);
// Leaves out kx_pfReplaceEventhrs but keeps kx_pfWatchdog, so without ICMP permission a product of
// type 0 ends up with neither row.
inline constexpr uint32_t KXDPortFields =
    AllPortFields &
    ~FieldBits({kx_pfModemChatFile, kx_pfTcpIP, kx_pfPortLinkAddressLength,
                kx_pfCauseOfTransmissionLength, kx_pfAllowRouting, kx_pfReplaceEventhrs,
                kx_pfTimeSettings, kx_pfAllowTimeSync, kx_pfControlTakeOverDOobjAddr,
                kx_pfControlTakeOverDIobjAddr, kx_pfTimezone});
// Clears bit 17 only, 0x20000, which takes 0x3FFFFFFE to 0x3FFDFFFE.
inline constexpr uint32_t PortFieldsNoRouting = AllPortFields & ~FieldBits({kx_pfAllowRouting});
// Differs from PortFieldsNoRouting by the modem settings row alone, bit 6 or 0x40.
inline constexpr uint32_t KXPPortFields =
    AllPortFields & ~FieldBits({kx_pfModemChatFile, kx_pfAllowRouting});
// The four line settings are bits 2 to 5, together 0x3C, hence the low byte 0xC2 in the check
// below.
inline constexpr uint32_t PortFieldsNoSerial =
    AllPortFields & ~FieldBits({kx_pfBaudRate, kx_pfParity, kx_pfStopBit, kx_pfDataBits});
// The cause of transmission length (bit 15) and the time zone (bit 28) are not in the list, so
// both rows remain.
inline constexpr uint32_t PortFieldsNoAddress =
    AllPortFields &
    ~FieldBits({kx_pfPortLinkAddress, kx_pfPortLinkAddressLength, kx_pfIECPortASDUAddress,
                kx_pfLengthOfASDUAddress, kx_pfIECObjectLength, kx_pfUpProtocolSubVersion,
                kx_pfAllowRouting, kx_pfTimeSettings, kx_pfAllowTimeSync,
                kx_pfControlTakeOverDOobjAddr, kx_pfControlTakeOverDIobjAddr});

// These checks pin the bit layout. Inserting, moving or removing a field breaks the build here, a
// prompt to revisit the exclusion lists and captions before updating the numbers.
static_assert(AllDeviceFields == 0x007FFFFE);
static_assert(KXDDeviceFields == 0x0053DF76);
static_assert(DeviceFieldsNoReplace == 0x006FFFFE);
static_assert(AllPortFields == 0x3FFFFFFE);
static_assert(KXDPortFields == 0x20BD76BE);
static_assert(PortFieldsNoRouting == 0x3FFDFFFE);
static_assert(KXPPortFields == 0x3FFDFFBE);
static_assert(PortFieldsNoSerial == 0x3FFFFFC2);
static_assert(PortFieldsNoAddress == 0x30FC83FE);

// The grid rows shown for the current product; the editor narrows them.
inline uint32_t CurrentPortFields = AllPortFields;
// An inline variable is one object shared by all source files that include the header. It starts
// with every row on and holds that until NarrowCurrentFieldMasks or another writer changes it.
inline uint32_t CurrentDeviceFields = AllDeviceFields;

// Sets CurrentPortFields and CurrentDeviceFields for a product of type `ProductType` that does or
// does not permit the ICMP protocol and the IEC 61850 parameters.
void NarrowCurrentFieldMasks(int ProductType, bool PermitsIcmp, bool Supports61850);

// Value lists of the grids, the editor and the file formats.

inline constexpr std::string_view BzipSignature = "BZh91AY&SY";

inline constexpr std::array<std::string_view, 2> DISubTypeNames = {"Single", "Double"};
// Index 1 is floating point here but "Scaled" in AOSubTypeNames, where floating point is 2, so AI
// and AO sub-types must not share a table.
inline constexpr std::array<std::string_view, 3> AISubTypeNames = {"Normalized", "Floating Point",
                                                                   "Step Position"};
// Commas separate the eight choices, so no choice may contain one. The order matches
// DownAIFormatCodes, where item 3, big endian floating point, is "FP B".
inline constexpr std::string_view AnalogFormatList =
    "Normalized (16-bit signed integer),Floating Point (legacy),32-Bit Integer,"
    "Floating Point (Big Endian),Floating Point (Big Endian - byte swapped),"
    "Floating Point (Little Endian),Floating Point (Little Endian - byte swapped),"
    "uint16 (16-bit unsigned integer)";
inline constexpr std::array<std::string_view, 3> AOSubTypeNames = {"Normalized", "Scaled",
                                                                   "Floating point"};

inline constexpr std::array<std::string_view, 15> BaudRateNames = {
    "300",   "600",    "1200",   "2400",   "4800",   "9600",   "19200", "38400",
    "57600", "115200", "230400", "460800", "500000", "576000", "921600"};
// Parallel to BaudRateNames: index 5 is "9600" there and 9600 here. Extend both at the same
// position.
inline constexpr std::array<int32_t, 15> BaudRateValues = {300,    600,    1200,   2400,   4800,
                                                           9600,   19200,  38400,  57600,  115200,
                                                           230400, 460800, 500000, 576000, 921600};
inline constexpr std::array<std::string_view, 3> ParityNames = {"None", "Odd", "Even"};
inline constexpr std::array<std::string_view, 2> StopBitNames = {"1", "2"};
// Eight bits come first, so index 0 means 8 and index 1 means 7.
inline constexpr std::array<std::string_view, 2> DataBitNames = {"8", "7"};

// The "No", "Yes" choices of the grids and formats all use NoYesNames.
inline constexpr std::array<std::string_view, 2> YesNoNames = {"Yes", "No"};
// The same order as NoYesNames, so a list position and an array index agree.
inline constexpr std::string_view NoYesList = "No,Yes";

// The order of sub-version codes 0 to 3 in SubVersionNames and of DeviceUpSubVersionCodes, with
// different spelling in each.
inline constexpr std::array<std::string_view, 4> UpSubVersionNames = {"101 ub", "101 b", "103",
                                                                      "104"};
inline constexpr std::array<std::string_view, 2> LinkAddrLenNames = {"1 Byte", "2 Bytes"};
// The index is the length minus one: a length of 3 bytes is at index 2.
inline constexpr std::array<std::string_view, 3> AddrLenNames = {"1 Byte", "2 Bytes", "3 Bytes"};

inline constexpr std::array<std::string_view, 3> InputKindNames = {"DI", "AI", "CN"};
inline constexpr std::array<std::string_view, 2> OutputKindNames = {"DO", "AO"};
// Same order as DownExecSuffixes, direct before select.
inline constexpr std::array<std::string_view, 2> CommandExecNames = {"Direct Execute",
                                                                     "Select Execute"};
// 0xB1 is the plus-minus sign in Windows-1252.
inline constexpr std::array<std::string_view, 3> AIRangeNames = {
    "\xB1"
    " Range",
    "+ Range", "4..20mA"};
inline constexpr std::array<std::string_view, 2> AORangeNames = {"0..20mA", "4..20mA"};

// Only membership counts; a category letter outside it reads as I.
inline constexpr std::array<char, 12> SpaCategoryChars = {'I', 'O', 'S', 'V', 'M', 'C',
                                                          'F', 'T', 'D', 'C', 'B', 'A'};
// Positions part from SpaCategoryChars after M: F is item 5 here and index 6 there, so convert by
// letter and not by index.
inline constexpr std::string_view SpaCategoryList = "I,O,S,V,M,F,T,D,C,B,A";

inline constexpr std::array<std::string_view, 2> OutputModeNames = {"Normal", "Fallback"};
// OutputModeNames as one comma-separated text; keep the two in the same order.
inline constexpr std::string_view OutputModeList = "Normal,Fallback";
inline constexpr std::array<std::string_view, 4> AnalogGroupNames = {"none", "G1", "G2", "G3"};
// Only the odd positions 1, 3 and 5 carry a name, so an empty result is normal for the others.
inline constexpr std::array<std::string_view, 6> IoAlarmObjectNames = {
    "", "Main Mod. Al.", "", "Exp. Mod. 1 Al.", "", "Exp. Mod. 2 Al."};

// Pieces of a device's sub-version text.
inline constexpr std::array<std::string_view, 4> DeviceUpSubVersionCodes = {"101UB", "101B",
                                                                            "103(UB)", "104"};
inline constexpr std::array<std::string_view, 7> ModbusMasterVariantNames = {
    "STD", "SAT/CIR", "SPM1K+", "SPM1K+ + TS", "INT N", "INT I", "VIP"};
inline constexpr std::array<std::string_view, 3> ModbusTransportNames = {"AUTO", "RTU", "TCP"};
// Short forms in the order of sub-version codes 13 to 16, so code 14 is at index 1.
inline constexpr std::array<std::string_view, 4> MakerSubVersionNames = {"SL", "SLA", "SLC", "SWZ"};
// The leading space lets a suffix be appended directly to a sub-version text.
inline constexpr std::array<std::string_view, 2> SubVersionSuffixes = {" + TS", " + EM"};

// Codes and names of the object records; the upper-case names are accepted when reading.
inline constexpr std::array<std::string_view, 2> DownDISubTypeCodes = {"SN", "DB"};
inline constexpr std::array<std::string_view, 3> DownFnCodes = {"N", "S", "F"};
inline constexpr std::array<std::string_view, 2> DownExecSuffixes = {" D.Ex", " S.Ex"};
inline constexpr std::array<std::string_view, 2> UpDISubTypeCodes = {"SN", "DB"};
inline constexpr std::array<std::string_view, 2> UpDISubTypeNames = {"SINGLE", "DOUBLE"};
// Parallel to UpAISubTypeNames. "FP" is index 1 here and index 2 in AOSubTypeCodes, so a code read
// from text must be looked up in the table of its own object kind.
inline constexpr std::array<std::string_view, 3> UpAISubTypeCodes = {"NR", "FP", "SP"};
inline constexpr std::array<std::string_view, 3> UpAISubTypeNames = {"NORMALIZED", "FLOATING POINT",
                                                                     "STEP POSITION"};
// Eight codes for the eight items of AnalogFormatList; a format added to one needs its partner in
// the other.
inline constexpr std::array<std::string_view, 8> DownAIFormatCodes = {
    "NR", "FP", "IT", "FP B", "FP BB", "FP L", "FP LB", "UINT16"};
inline constexpr std::array<std::string_view, 3> AOSubTypeUpperNames = {"NORMALIZED", "SCALED",
                                                                        "FLOATING POINT"};
inline constexpr std::array<std::string_view, 3> AOSubTypeCodes = {"NR", "SC", "FP"};
// Has five entries against eight in TimeTagShortNames, so time tag values 5 to 7 must not index
// it.
inline constexpr std::array<std::string_view, 5> TimeTagSuffixes = {" NTime", " STime", " LTime",
                                                                    " NTime/STime", " NTime/LTime"};

// Can be indexed by a bool: false is 0 and true is 1.
inline constexpr std::array<std::string_view, 2> BoolWords = {"false", "true"};
inline constexpr std::string_view TerminalTypeList =
    "vt100,vt102,vt200,vt220,xterm,xterm-color,xterm-xfree86,screen,linux,ansi";

}  // namespace qor
