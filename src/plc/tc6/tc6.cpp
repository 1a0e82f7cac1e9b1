/*
 * Turns a file, a text or a list of Windows-1252 lines into a handle on the project's root
 * element, and a project back into lines. Input that is empty or blank goes to NewProject, other
 * input to the parser. Both ways end in Bind, which takes the document over and checks or creates
 * the root.
 */
#include "plc/tc6/tc6.h"

#include <utility>

#include "foundation/file_io.h"
#include "xml/libxml_dom.h"
#include "xml/text_encoding.h"

namespace qor::tc6 {

namespace {

// Comments, processing instructions and a document type may stand before the root, so taking the
// first child is not enough.
TXmlNode RootElement(TXmlDocument& Document) {
  for (TXmlNode child = Document.DocumentNode().FirstChild(); child; child = child.NextSibling()) {
    if (child.IsElement()) return child;
  }
  return TXmlNode();
}

IXMLProject Bind(std::unique_ptr<TXmlDocument> Parsed) {
  // Shared from here on: the returned handle and the handles made from it keep the document alive.
  std::shared_ptr<TXmlDocument> document(std::move(Parsed));
  document->DropBlankTexts();
  TXmlNode root = RootElement(*document);
  if (root.IsNull()) {
    // NewProject takes this branch, as a new document holds no element yet.
    root = document->DocumentNode().InsertElement("project", kTC6Namespace, TXmlNode());
  } else if (!IsTC6Element(root, "project")) {
    std::string uri = root.NamespaceURI();
    throw ETC6Error("The document is no PLCopen project: its root element is \"" + root.Name() +
                        "\"" +
                        (uri.empty() ? " in no namespace" : " in namespace \"" + uri + "\"") +
                        ", not \"project\" in namespace \"" + std::string(kTC6Namespace) + "\"",
                    root.Line(), TReadErrorKind::NotAConfiguration);
  }
  return IXMLProject(TXMLNode(document, root));
}

bool IsBlankText(std::string_view Text) {
  for (char c : Text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

}  // namespace

IXMLProject LoadProject(const std::string& FileName) {
  // Read first only to see whether it holds anything: the parse honours its declared encoding.
  TFileReadResult file = ReadRegularFile(FileName, kTC6MaxFileSize);
  // Still an EXmlError, as the project's other errors are.
  if (!file.Ok()) throw ETC6Error(file.Message, 0, ReadErrorOf(file).Kind);
  if (IsBlankText(file.Text)) return NewProject();
  return Bind(LibXmlDom().ParseFile(FileName, kTC6MaxFileSize));
}

IXMLProject LoadProjectFromText(std::string_view Text, std::string_view SourceName) {
  if (IsBlankText(Text)) return NewProject();
  return Bind(LibXmlDom().ParseText(Text, SourceName));
}

IXMLProject LoadProjectFromLines(const std::vector<std::string>& Lines,
                                 std::string_view SourceName) {
  std::string text;
  for (size_t i = 0; i < Lines.size(); ++i) {
    // Breaks go between entries only, so the parser's line n is Lines[n - 1] while no entry holds
    // a break itself.
    if (i > 0) text += '\n';
    AppendCp1252AsUtf8(text, Lines[i]);
  }
  return LoadProjectFromText(text, SourceName);
}

IXMLProject NewProject() {
  return Bind(LibXmlDom().NewDocument());
}

std::vector<std::string> ProjectLines(const IXMLProject& Project) {
  return {Utf8ToCp1252(Project.XmlText())};
}

}  // namespace qor::tc6
