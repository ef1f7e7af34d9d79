#include "Vidav/Shell/AppHostInputs.h"

#include "Vidav/Installer/ConfigInstaller.h"

namespace vidav::AppHostInputs {

void install() {
    ConfigInstaller::installCustomCLIConfigsProvider();
}

} // namespace vidav::AppHostInputs
