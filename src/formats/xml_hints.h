#pragma once

// The editor's balloon texts, read from a small XML file beside the program. A hint is named by a
// path of element names below the root ("a/b"); an element gives its text, or with a non-empty
// "sameAs" attribute the hint of another path. Every miss reads "No info".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TXmlDocument;
class TXmlNode;

inline constexpr char kHintFileName[] = "qorHint.xml";
inline constexpr char kNoHint[] = "No info";
// A hint file holds a few hundred short texts.
inline constexpr std::uint64_t kHintFileMaxSize = 4u << 20;
inline constexpr int kHintMaxDepth = 64;
// How many "sameAs" steps a hint may take before it counts as a miss.
inline constexpr int kHintMaxRedirects = 32;

class TXMLHints {
 public:
  // A missing file gives an empty document; a file that cannot be taken (unreadable, malformed,
  // too large or deep, with a document type) gives one too, and Problem() says why.
  explicit TXMLHints(const std::string& FileName);
  // From text in memory, as a file would be read.
  static std::unique_ptr<TXMLHints> FromText(std::string_view Text);
  ~TXMLHints();
  TXMLHints(const TXMLHints&) = delete;
  TXMLHints& operator=(const TXMLHints&) = delete;

  std::string GetHint(const std::string& Path) const;
  const std::string& Problem() const { return FProblem; }

  // The first child element of Start named by each non-empty component of Path in turn.
  static TXmlNode FindNode(TXmlNode Start, std::string_view Path);
  static void SplitPath(char Delimiter, std::string_view Text, std::vector<std::string>& Parts);

 private:
  TXMLHints() = default;
  void Take(std::unique_ptr<TXmlDocument> Document, std::string_view Source);

  std::unique_ptr<TXmlDocument> FDocument;
  std::string FProblem;
};

}  // namespace qor
