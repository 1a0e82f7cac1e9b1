#pragma once

// The word image of the BIN device image: 16-bit little-endian words with a check word last, a
// layout that follows from its header, and a bzip2 text part. What is here knows words and
// bytes only; the configuration side is the format (bin_format.h).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

inline constexpr size_t cBINHeaderWords = 32;
inline constexpr size_t cBINPortWords = 16;
inline constexpr size_t cBINDeviceWords = 10;
inline constexpr size_t cBINObjectWords = 18;
inline constexpr size_t cBINMemberWords = 4;
inline constexpr size_t cBINModemWords = 32;
inline constexpr size_t cBINKXPObjects = 11;
inline constexpr size_t cBINQJModuleObjects = 20;
inline constexpr size_t cBINQJBaseObjects = 11;
// The QJ filter block: the base-object area, then one record per module.
inline constexpr size_t cBINQJBaseFilterWords = 26;
inline constexpr size_t cBINQJModuleFilterWords = 106;
inline constexpr int cBINMaxQJModules = 4;
inline constexpr uint16_t cBINCheckWordSeed = 0x0F0F;
// Images of setup version 3 and lower must fit the older devices' memory.
inline constexpr size_t cBINOldDeviceWords = 0x40000;
// A word file is read into a buffer of at least the first and at most the second size: as large
// as any configuration file, as the image of a snapshot carries the XML text packed (some 11 MB
// for 4,096 objects sent to 254 upper level ports). The writer writes no larger image.
inline constexpr size_t cBINMinReadBytes = 524288;
inline constexpr size_t cBINMaxReadBytes = 256u << 20;
// The text part is unpacked up to these limits, far above any real configuration, so that a
// crafted stream cannot take the memory.
inline constexpr size_t cBINMaxTextBytes = 256u << 20;
inline constexpr size_t cBINMaxTextLines = 8u << 20;
// The room BINTextBound gives: for each port, device and object record (its comment, formula
// text or filter line, its XML elements, its PLC variables; some 800 bytes in the benchmark's
// configurations), for each object at each port (the XML copy of every object that an upper
// level port receives; some 200 bytes), and for what does not grow with the counts (the PLC
// project's own text, the XML frame, the Linux interfaces, the time zones).
inline constexpr size_t cBINTextRecordBytes = 16u << 10;
inline constexpr size_t cBINTextCopyBytes = 1u << 10;
inline constexpr size_t cBINTextFixedBytes = 4u << 20;
// What a bzip2 stream of block size 9 begins with, up to its first block's magic.
inline constexpr std::string_view cBINBzip2Start = "BZh91AY&SY";

// Bit 7 of an object record's first word is NoFlags for these firmware versions, else part of
// the type.
bool BINHasNoFlagsBit(uint16_t Firmware);

// (0x0F0F + the sum of the Count words) modulo 65536.
uint16_t BINCheckWord(const uint16_t* Words, size_t Count);

// bzip2 at block size 9; raises std::runtime_error when the library fails.
std::string BINCompress(std::string_view Text);
// Unpacks the first bzip2 stream of Data (bytes after its end are ignored) into Text, at most
// Limit bytes: it stops as soon as the text would be longer. False when the stream is broken,
// ends early or is larger than Limit; Text then holds what was unpacked before, at most Limit
// bytes.
bool BINDecompress(std::string_view Data, size_t Limit, std::string& Text);

// Bytes stored in words, low byte first, an odd length padded with a zero byte.
size_t BINWordsForBytes(size_t Bytes);
void BINPutBytes(uint16_t* Words, std::string_view Bytes);
std::string BINGetBytes(const uint16_t* Words, size_t Count);
// The file form: every word little-endian.
std::string BINWordsToFileBytes(const std::vector<uint16_t>& Words);
// An odd last byte counts as the low byte of a last word.
std::vector<uint16_t> BINFileBytesToWords(std::string_view Bytes);

// Where the blocks of an image lie, as its header and records say. Offsets are word indexes.
struct TBINImageLayout {
  bool MB = false;      // modem block
  bool QB = false;      // QJ block, module and base records
  bool KB = false;      // KXP I/O object records
  bool NF1000 = false;  // firmware 1000 and up: TCP data, 61850 strings, port-count split
  int M = 0;            // QJ modules when QB
  size_t NP = 0;        // ports
  size_t T = 0;         // TCP data records
  size_t ND = 0;        // devices
  size_t QD = 0;        // QJ device records
  size_t NO = 0;        // device objects
  size_t QO = 0;        // QJ object records
  size_t NF = 0;        // formula objects
  size_t NM = 0;        // formula members
  size_t QJBlock = 0;
  size_t Modem = 0;
  size_t Ports = 0;
  size_t Devices = 0;
  size_t Objects = 0;
  size_t KXPObjects = 0;
  size_t QJObjects = 0;
  size_t FormulaObjects = 0;
  size_t Members = 0;
  size_t TcpData = 0;
  size_t Strings = 0;        // the 61850 strings block, its count word first
  size_t LegacyStrings = 0;  // the older devices' filter block; 0 when absent
  size_t Compressed = 0;
  size_t CheckWord = 0;
  // Objects of each device, from the device records.
  std::vector<uint16_t> DeviceObjects;
};

// Finds the blocks of an image of Count words (the check word last) by its header and records,
// checking every count against the length and every object's type. False with Error saying
// what does not fit.
bool BINScanImage(const uint16_t* Words, size_t Count, TBINImageLayout& Layout, std::string& Error);

// The most text an image's text part holds for the counts of Layout (ports, devices, objects,
// formulas, QJ and KXP I/O records), at most cBINMaxTextBytes. The writer refuses a
// configuration whose text is larger, so the reader unpacks no further: a few bytes of stream
// can stand for a gigabyte of text.
size_t BINTextBound(const TBINImageLayout& Layout);

}  // namespace qor
