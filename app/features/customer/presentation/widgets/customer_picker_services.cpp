/*
 * Connects the customer picker to the app's customer list and its add-customer dialog through two
 * callbacks, with toPickerCustomer() cutting each record to what the picker needs.
 */
#include "features/customer/presentation/widgets/customer_picker_services.h"

#include "core/state/provider_container.h"
#include "features/customer/data/customer_providers.h"
#include "features/customer/presentation/widgets/add_customer_dialog.h"

#include <memory>

namespace kivora {

PickerCustomer toPickerCustomer(const Customer& c)
{
    return { c.id(), c.name(), c.phone(), c.displaySubtitle() };
}

CustomerPickerServices customerPickerServices(ProviderContainer& container)
{
    // The callbacks outlive this call and hold the container by pointer, so it must outlive the
    // services.
    ProviderContainer* c = &container;
    CustomerPickerServices services;
    services.customers = [c] {
        std::vector<PickerCustomer> out;
        const auto value = c->read(customerListProvider);
        if (value.hasValue()) {
            out.reserve(value.value()->size());
            for (const Customer& customer : *value.value())
                out.push_back(toPickerCustomer(customer));
        }
        return out;
    };
    services.addNew = [c](QWidget* context, QString initialName) -> QCoro::Task<std::optional<PickerCustomer>> {
        // The holder is shared between the dialog's callback and this coroutine. If the dialog
        // ends without a new customer, it stays empty and the picker gets nullopt.
        auto created = std::make_shared<std::optional<PickerCustomer>>();
        co_await AddCustomerDialog::open(context, *c, std::move(initialName),
            [created](const Customer& customer) { *created = toPickerCustomer(customer); });
        co_return *created;
    };
    return services;
}

} // namespace kivora
