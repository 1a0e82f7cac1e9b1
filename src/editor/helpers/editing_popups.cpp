/*
 * Holds one shared set of popup actions, built empty on first use.
 */
#include "editor/helpers/editing_popups.h"

namespace qor {

TEditingPopupEntries& EditingPopupEntries() {
  static TEditingPopupEntries entries;
  return entries;
}

}  // namespace qor
