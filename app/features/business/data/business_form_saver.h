#pragma once

#include "features/business/domain/business_form.h"

#include <QString>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kivora {

class ProviderContainer;

struct BusinessSaveRequest {
    std::optional<QString> businessId; // none = create a new business
    BusinessFormValues values;
    std::optional<QVariantMap> profile; // the manage screen's business profile
    std::optional<QString> pickedLogo; // a picture file chosen on the device
};

struct BusinessSaveResult {
    std::optional<QString> id; // the saved business; none when nothing was saved
    bool logoUploadFailed = false; // saved, but with the logo it had
    std::optional<QString> errorText; // the error to show; none = show nothing
};

// One save of the business form: checks, the logo upload, then one merging write of
// businesses/{id} straight to the cloud (no sync queue, nothing else written).
class BusinessFormSaver {
public:
    // Uploads a picked picture and gives its public address; a FileUploadException means the
    // business is saved without the logo change.
    using LogoUploader = std::function<QCoro::Task<QString>(QString path)>;

    BusinessFormSaver(ProviderContainer& container, LogoUploader uploadLogo);

    QCoro::Task<BusinessSaveResult> save(BusinessSaveRequest request) const;

    static QString requiredText();
    static QString saveFailedText();
    static QString logoFailedText();

private:
    ProviderContainer& container_;
    LogoUploader uploadLogo_;
};

} // namespace kivora
