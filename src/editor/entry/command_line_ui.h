#pragma once

// The routines that bring up the editor: for a product, an order code, a file whose product is
// read from the file itself, and for the command line given at start. File names are the
// file system's bytes.

#include <string>

class QWidget;

namespace qor {

class TProductConfSettings;
struct TReadError;

// The order code stored in the file (empty when none); in Why, when given, the reader's error
// when the file could not be probed.
void ReadProductCodeFromFile(const std::string& FileName, std::string& Code,
                             TReadError* Why = nullptr);
// Shows the editor for the product of Settings, once its close query agrees; false when it
// does not, or Settings name no product.
bool OpenEditorForProduct(const TProductConfSettings& Settings);
bool OpenEditorForProductCode(const std::string& Code);
// Shows the editor for the product found in the file and loads it; a file without a known
// product gives a message, over MessageParent, and leaves the editor hidden. True when the file
// was loaded.
bool OpenFileInEditor(const std::string& FileName, QWidget* MessageParent);
// Applies --setup-form and --setup-file, and starts the automatic run of --read-ssh and
// --write-ssh (exit code 2 at once when there is no editor for it). The launcher that calls it is
// MessageParent.
void StartFromCommandLine(QWidget* MessageParent);

}  // namespace qor
