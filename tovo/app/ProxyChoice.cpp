/*
 * Turns the installation's proxy setting into the network layer's policy and passes a failed
 * setting's status through.
 */
#include "tovo/app/ProxyChoice.h"

namespace tovo {

platform::Result<ProxyPolicy> proxyPolicy(const InstallSettings& install)
{
    const platform::Result<ProxySetting> setting = install.proxy();
    if (!setting)
        return setting.status();
    return ProxyPolicy{setting->kind, setting->url, setting->user, setting->password};
}

} // namespace tovo
