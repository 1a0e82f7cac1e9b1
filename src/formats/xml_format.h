#pragma once

// The XML configuration file format (kind 6): one XML back end, switchable at run time.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/file_format.h"
#include "formats/xml_parser.h"
#include "foundation/constants.h"

namespace qor {

class TDravikXMLFileFormat : public TFileFormat {
 public:
  using TLines = TDravikXMLParser::TLines;

  explicit TDravikXMLFileFormat(TXMLParserType Backend = xml_msdom);
  ~TDravikXMLFileFormat() override;

  void SetSetupData(TKXSetupData* Setup) override;
  // Parses the file into the back end's document; the configuration is left as it was.
  bool LoadFromFile(const std::string& FileName) override;
  // Writes the document's indented text as it builds it, so that the document never stands whole
  // in memory. A failed build or write leaves the old file as it was. A new file that holds a
  // password is private.
  bool SaveToFile(const std::string& FileName) override;
  bool ReadFileInfo(const std::string& FileName) override;
  bool ReadFileInfoFromLines(const TLines& Lines);

  void BuildDocument() { FParser->BuildDocument(); }
  void GetXMLText(std::string& Text) { FParser->GetXMLText(Text); }
  void GetUTF8Text(std::string& Text) { FParser->GetUTF8Text(Text); }
  void ClearDocument() { FParser->ClearDocument(); }
  // The UTF-8 text of a document built for it; no built document stays in memory afterwards,
  // nor after a build that fails or stops (a quit request).
  std::string BuildUTF8Text();
  void LoadFromText(std::string_view Text) { FParser->LoadFromText(Text); }
  void LoadFromLines(const TLines& Lines) { FParser->LoadFromLines(Lines); }
  // Reads the loaded document into the configuration, then lets the document go: its tree takes
  // several times its text, and nothing reads it again.
  void ReadConfiguration();

  // Nothing when Backend is the current one; else the other back end replaces this one (its
  // document goes).
  void SetBackend(TXMLParserType Backend);
  TXMLParserType GetBackend() const { return FBackend; }
  TDravikXMLParser& Parser() { return *FParser; }

 private:
  static std::unique_ptr<TDravikXMLParser> MakeParser(TXMLParserType Backend);
  // The document carries the web server's password as the device needs it: a new file is
  // then readable by the user alone.
  bool HoldsSecrets() const;
  void CopyProduct();

  std::unique_ptr<TDravikXMLParser> FParser;
  TXMLParserType FBackend;
};

}  // namespace qor
