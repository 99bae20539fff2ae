#pragma once

#include "kivora/app_host.h"
#include "kivora/engine.h"
#include "messenger.h"
#include "project.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QLibrary;

namespace kivora::engine {
class EngineInstance;
}

struct KivoraPluginRegistrar {
    struct Delegate {
        int id = 0;
        KivoraWindowMessageDelegate delegate = nullptr;
        void* userData = nullptr;
    };
    std::string name;
    kivora::engine::EngineInstance* engine = nullptr;
    std::vector<Delegate> delegates;
};

namespace kivora::engine {

class EngineView;

// One running engine: the application library it loaded, its messenger and the plugins'
// registrars.
class EngineInstance final : public QObject, public AppHost {
public:
    explicit EngineInstance(const KivoraProject& project);
    ~EngineInstance() override;

    static EngineInstance* from(KivoraEngine* handle);
    KivoraEngine* handle();

    // Loads the application library and runs its entry point, which shows its root view in
    // `view`. False, with the reason on standard error, when either is missing.
    bool start(EngineView* view);

    EngineView* view() const { return view_; }
    Messenger& engineMessenger() { return *messenger_; }

    KivoraPluginRegistrar* registrar(const std::string& name);
    int addWindowMessageDelegate(
        KivoraPluginRegistrar* registrar, KivoraWindowMessageDelegate delegate, void* userData);
    void removeWindowMessageDelegate(KivoraPluginRegistrar* registrar, int id);

    void setNextFrameCallback(KivoraVoidCallback callback, void* userData);
    bool processWindowMessage(KivoraNativeWindow window, uint32_t message, uintptr_t wparam,
        intptr_t lparam, intptr_t* result);
    void reloadSystemFonts();

    // AppHost
    QStringList arguments() const override;
    QString assetsPath() const override;
    AppMessenger* messenger() override;
    void setRootView(QWidget* view) override;

private:
    void onFrameDrawn();
    void registerAssetFonts();

    KivoraProject project_;
    std::unique_ptr<Messenger> messenger_;
    std::unique_ptr<QLibrary> appLibrary_;
    QPointer<EngineView> view_;
    std::vector<std::unique_ptr<KivoraPluginRegistrar>> registrars_;
    int nextDelegateId_ = 1;
    KivoraVoidCallback nextFrameCallback_ = nullptr;
    void* nextFrameUserData_ = nullptr;
};

} // namespace kivora::engine
