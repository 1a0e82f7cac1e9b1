/*
 * Keeps one link in a static; registering replaces both members together and returns the old pair
 * for a later restore.
 */
#include "editor/helpers/launcher_iec_link.h"

#include <utility>

namespace qor {

namespace {

TLauncherIecLink& Registered() {
  static TLauncherIecLink link;
  return link;
}

}  // namespace

TLauncherIecLink RegisterLauncherIecLink(TLauncherIecLink Link) {
  return std::exchange(Registered(), std::move(Link));
}

const TLauncherIecLink& LauncherIecLink() {
  return Registered();
}

}  // namespace qor
