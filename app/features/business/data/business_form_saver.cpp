/*
 * Saves one business form as a coroutine and reports the outcome in a BusinessSaveResult, not by
 * throwing the errors it handles. The user and required fields are checked first, then a picked
 * logo is uploaded, and the document is written last because it carries the logo's address. A
 * failed logo upload still lets the save go on, whereas a failed write replaces the whole result
 * with an error text.
 */
#include "features/business/data/business_form_saver.h"

#include "core/platform/cloud_documents.h"
#include "core/platform/cloud_exception.h"
#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/business_profile_service.h"
#include "core/services/file_upload_service.h"
#include "core/services/localization_service.h"
#include "core/utils/path_segment.h"

#include <QLoggingCategory>

namespace kivora {

namespace {

Q_LOGGING_CATEGORY(lcBusinessForm, "kivora.business.form")

} // namespace

// The container is held by reference and save runs uploadLogo_ from this object, so both must
// outlive a save in progress.
BusinessFormSaver::BusinessFormSaver(ProviderContainer& container, LogoUploader uploadLogo)
    : container_(container)
    , uploadLogo_(std::move(uploadLogo))
{
}

QString BusinessFormSaver::requiredText()
{
    return tr2("Business name and city are required.", "Jina la biashara na mji vinahitajika.");
}

QString BusinessFormSaver::saveFailedText()
{
    return tr2("Could not save business right now. Please try again.",
        "Imeshindikana kuhifadhi biashara kwa sasa. Tafadhali jaribu tena.");
}

QString BusinessFormSaver::logoFailedText()
{
    return tr2("Logo upload failed. Business saved without logo change.",
        "Kupakia nembo kumeshindikana. Biashara imehifadhiwa bila kubadilisha nembo.");
}

QCoro::Task<BusinessSaveResult> BusinessFormSaver::save(BusinessSaveRequest request) const
{
    BusinessSaveResult result;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    // Without a signed-in user the result stays empty: no id and no error text, so nothing is
    // shown.
    if (!uid)
        co_return result;
    // Refers into the by-value request, which lives in the coroutine frame and so stays valid
    // across the waits.
    const BusinessFormValues& values = request.values;
    if (values.name.trimmed().isEmpty() || values.city.isEmpty()) {
        result.errorText = requiredText();
        co_return result;
    }
    const bool creating = !request.businessId.has_value();
    const CloudDocuments documents = container_.read(cloudDocumentsProvider);
    CloudAuth* auth = container_.read(cloudAuthProvider);
    const QString accountName
        = auth && auth->currentUser() ? auth->currentUser()->displayName : QString();
    try {
        const DocumentReference ref = creating
            ? documents.collection(QStringLiteral("businesses")).newDocument()
            : documents.doc(QStringLiteral("businesses/")
                + PathSegment::require(*request.businessId, "business id"));
        // Starts as the present address and changes only when an upload succeeds, so a
        // FileUploadException keeps the old logo.
        QString logoUrl = values.logoUrl;
        if (request.pickedLogo) {
            try {
                logoUrl = co_await uploadLogo_(*request.pickedLogo);
            } catch (const FileUploadException& e) {
                qCInfo(lcBusinessForm, "Logo upload failed: %s", e.what());
                result.logoUploadFailed = true;
            }
        }
        co_await ref.set(BusinessForm::document(values, creating, *uid,
                             BusinessForm::ownerName(request.profile, accountName), logoUrl),
            true);
        // Comes after the awaited write, so a failed save sends no notification.
        BusinessProfileService::notifyUpdated();
        result.id = ref.id();
    } catch (const CloudException& e) {
        qCInfo(lcBusinessForm, "Business save failed: %s %s", qUtf8Printable(e.code()),
            qUtf8Printable(e.message()));
        // Also drops a logoUploadFailed set earlier, which would otherwise suggest that the
        // business had been saved.
        result = {};
        result.errorText = saveFailedText();
    } catch (const std::exception& e) {
        qCInfo(lcBusinessForm, "Business save failed: %s", e.what());
        result = {};
        result.errorText = saveFailedText();
    }
    co_return result;
}

} // namespace kivora
