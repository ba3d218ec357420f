/*
 * Translates the installation's proxy setting into the policy that network requests take, and
 * passes the status of an unusable setting on unchanged.
 */
#include "tovo/app/ProxyChoice.h"

namespace tovo {

namespace {

ProxyMode modeOf(ProxySetting::Kind kind)
{
    switch (kind) {
    case ProxySetting::Kind::System:
        return ProxyMode::System;
    case ProxySetting::Kind::Url:
        return ProxyMode::Url;
    case ProxySetting::Kind::Direct:
        // Leaves for the return below, which also covers a value outside the enum.
        break;
    }
    return ProxyMode::Direct;
}

} // namespace

platform::Result<ProxyPolicy> proxyPolicy(const InstallSettings& install)
{
    const platform::Result<ProxySetting> setting = install.proxy();
    if (!setting)
        return setting.status();
    return ProxyPolicy{modeOf(setting->kind), setting->url, setting->user, setting->password};
}

} // namespace tovo
