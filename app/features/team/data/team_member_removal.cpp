/*
 * Holds what the team views share about a member's status and removal: the label and colour of a
 * status, the server call that removes a member, and the message for a failed removal. An
 * exception that leaves callRemoveTeamMember can be handed as an exception_ptr to
 * removeMemberErrorText.
 */
#include "features/team/data/team_member_removal.h"

#include "core/services/app_functions.h"
#include "core/services/callable_function_exception.h"
#include "core/services/localization_service.h"

namespace kivora {

MemberStatusView memberStatusView(const QString& status)
{
    if (status == QLatin1String("active"))
        return { LocalizationService::tr(QStringLiteral("Active"), QStringLiteral("Amilifu")),
            0xFF059669 };
    if (status == QLatin1String("pending"))
        return { LocalizationService::tr(QStringLiteral("Pending"), QStringLiteral("Inasubiri")),
            0xFFD97706 };
    return { LocalizationService::tr(QStringLiteral("Suspended"), QStringLiteral("Imezuiliwa")),
        0xFF94A3B8 };
}

QCoro::Task<void> callRemoveTeamMember(
    const AppFunctions& functions, QString businessId, QString memberId)
{
    const AppCallable callable = functions.callable(
        QStringLiteral("removeTeamMember"), AppFunctions::removeTeamMemberTimeout);
    auto call = callable.callValue(QVariantMap {
        { QStringLiteral("businessId"), businessId }, { QStringLiteral("memberId"), memberId } });
    // The answer's value is dropped, since completion alone means success; a failed call throws
    // from here.
    co_await call;
}

QString removeMemberErrorText(std::exception_ptr error)
{
    // Rethrowing is how the type behind an exception_ptr is found. A null pointer throws nothing,
    // and a null, another code or another exception type all end at the general text below.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CallableFunctionException& e) {
        if (e.code() == QLatin1String("permission-denied"))
            return LocalizationService::tr(
                QStringLiteral("Only the business owner can remove a team member."),
                QStringLiteral("Ni mmiliki wa biashara pekee anayeweza kuondoa mwanachama."));
    } catch (...) {
    }
    return LocalizationService::tr(QStringLiteral("Could not remove member. Please try again."),
        QStringLiteral("Imeshindikana kuondoa mwanachama. Jaribu tena."));
}

} // namespace kivora
