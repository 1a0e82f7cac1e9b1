#pragma once

// The XML configuration format: the operations every XML back end offers, and the helpers they
// share (the ids that tie the document's elements together, number and time texts, and the
// numbering done before a document is built).

#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_format.h"

namespace qor {

class Objekt;
class ObjektFrm;
class Port;
class TKXSetupData;

// The clock of a build, "Date" and "Time" of the header; local time by default.
using TXmlNowSource = std::function<std::tm()>;

class TDravikXMLParser : public TFileFormat {
 public:
  using TLines = std::vector<std::string>;

  TDravikXMLParser();
  ~TDravikXMLParser() override;

  // Parses the file into a new document; raises EXmlError. The configuration is left as
  // it was: only the BIN image and the snapshot read a document into it.
  bool LoadFromFile(const std::string& FileName) override = 0;
  // Appends the ports of every channel and the master devices of the loaded document.
  virtual void ImportDocument() = 0;
  // A new document from the configuration.
  virtual void BuildDocument() = 0;
  // The root and everything under it, one element a line, CR LF, UTF-8, no declaration.
  virtual void GetXMLText(std::string& Text) = 0;
  // Builds a new document and hands the text GetXMLText (Indented) or GetUTF8Text would give of
  // it to Sink in pieces as it is built, so that the whole document is never in memory. No
  // built document stays afterwards, nor after a build that fails or stops.
  virtual void StreamXMLText(const std::function<void(std::string_view Text)>& Sink,
                             bool Indented = true) = 0;
  // The document's text as the DOM holds it.
  virtual void GetDocumentText(std::string& Text) = 0;
  // A new document holding the frame only: root, device element and header.
  virtual void ClearDocument() = 0;
  using TFileFormat::ReadFileInfo;
  // Parses the lines and reads the header's product; false when anything fails.
  virtual bool ReadFileInfo(const TLines& Lines) = 0;
  virtual void LoadFromLines(const TLines& Lines) = 0;
  // Parses the text into a new document; raises EXmlParseError and keeps the old document.
  virtual void LoadFromText(std::string_view Text) = 0;
  // Reads the loaded document into the configuration that is already there.
  virtual void ReadConfiguration() = 0;
  // The root and everything under it as the DOM serialises it, UTF-8, no declaration.
  virtual void GetUTF8Text(std::string& Text) = 0;
  // The whole document with its declaration.
  virtual void SaveDocumentToFile(const std::string& FileName) = 0;

  void SetNowSource(TXmlNowSource Source) { FNow = std::move(Source); }

  // Ids. Kind names are those of the object types ("DI", "AI", "CN", "DO", "AO").
  static std::string IdBase(const TKXSetupData& Config, const Objekt& Object);
  static std::string IdName(const TKXSetupData& Config, const Objekt& Object,
                            std::string_view Suffix);
  static std::string IdNumbered(const TKXSetupData& Config, const Objekt& Object, int Number,
                                std::string_view Suffix);
  static std::string IdPair(const TKXSetupData& Config, const Objekt& Object, const Objekt& Target,
                            std::string_view Suffix);
  static std::string BufferId(const TKXSetupData& Config, const Objekt& Object) {
    return IdName(Config, Object, "_buf");
  }
  static std::string FilterId(const TKXSetupData& Config, const Objekt& Object) {
    return IdName(Config, Object, "_filter");
  }
  static std::string ValueId(const TKXSetupData& Config, const Objekt& Object) {
    return IdName(Config, Object, "_value");
  }
  static std::string PairBufferId(const TKXSetupData& Config, const Objekt& Object,
                                  const Objekt& Target) {
    return IdPair(Config, Object, Target, "_buf");
  }
  static std::string ResponseId(const TKXSetupData& Config, const Objekt& FormulaObject);
  static std::string StatusValueId(const TKXSetupData& Config, const Objekt& Object);
  static std::string_view KindName(const Objekt& Object);

  // Digital inputs get buffers 20 deep, every other type the given depth.
  static int BufferDepth(int IsNonDigital, int Depth) { return IsNonDigital != 0 ? Depth : 20; }
  // The index of the port that carries the channel the port belongs to.
  static int ChannelPortIndex(const TKXSetupData& Config, const Port& Prt);
  // A member of a transparent-connection group that is not itself the transparent port.
  static bool IsGroupedPort(const Port& Prt);
  // Down addresses of 61850 and IEC 103 objects, reference addresses and formula caches.
  static void PrepareObjectNumbers(TKXSetupData& Config);
  static bool FindFormulaObject(TKXSetupData& Config, int Number, ObjektFrm*& FormulaObject);
  static void NumberObjects(TKXSetupData& Config);

  // "dd.mm.yyyy" becomes "yyyy-mm-dd".
  static std::string DottedDate(std::string_view Text);
  static std::string BlanksAndDotsToUnderscores(std::string_view Text);
  // A 32-bit float's exact value with at most six decimals, '.' as decimal point.
  static std::string XmlFloat(float Value);
  // Accepts ',' for the first '.'; raises EReadError for a text that is no number.
  static double XmlStrToFloat(std::string_view Text);
  // Milliseconds since midnight of Value read along Format ("hh:nn:ss.zzz"); Default when the
  // two do not match or make no valid time.
  static int64_t ParseTimeText(std::string_view Value, std::string_view Format, int64_t Default);
  // Milliseconds as "hh:nn:ss.zzz".
  static std::string ClockText(int64_t Milliseconds);
  // Lengths above 32 count as 32.
  static std::string PrefixLengthToMask(int PrefixLength);

 protected:
  std::tm Now() const;

 private:
  TXmlNowSource FNow;
};

}  // namespace qor
