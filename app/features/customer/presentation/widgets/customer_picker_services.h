#pragma once

#include "features/customer/domain/models/customer.h"
#include "shared/widgets/kit/customer_picker_field.h"

namespace kivora {

class ProviderContainer;

// The customer picker of the forms over the customer list: the list as it is when the picker
// opens, and the add-customer sheet for a new one.
CustomerPickerServices customerPickerServices(ProviderContainer& container);
PickerCustomer toPickerCustomer(const Customer& customer);

} // namespace kivora
