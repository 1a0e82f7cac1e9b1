#pragma once

// The launcher's IEC link as the serial road asks for it: the state word and a restart. The
// launcher registers it while it exists (the previous one is returned); without it there is no
// word and nothing restarts.

#include <functional>
#include <string>

namespace qor {

struct TLauncherIecLink {
  std::function<std::string()> StateText;
  std::function<void()> Restart;
};
TLauncherIecLink RegisterLauncherIecLink(TLauncherIecLink Link);
// The one registered now (empty members: none).
const TLauncherIecLink& LauncherIecLink();

}  // namespace qor
