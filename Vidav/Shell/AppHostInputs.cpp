#include "Vidav/Shell/AppHostInputs.h"

#include "Vidav/Installer/ConfigInstaller.h"
#include "ZovirOrez/Host/SettingsStore.h"

namespace vidav::AppHostInputs {

void install() {
    ConfigInstaller::installCustomCLIConfigsProvider(&SettingsStore::defaults);
}

} // namespace vidav::AppHostInputs
