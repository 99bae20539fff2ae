/*
 * Holds the fixed table of business types and answers lookups by stored value and searches by
 * label. Everything reads the one static list built by all(), so the references and pointers
 * handed out stay valid while the program runs. Lookups differ in strictness: find(), and
 * shownFor() through it, need the exact value, while labelFor() ignores case and outer spaces.
 */
#include "features/onboarding/presentation/screens/business_type_table.h"

namespace kivora {

const QList<BizType>& BusinessTypeTable::all()
{
    // Built once, on the first call. The columns are filled by position: value, English label,
    // Swahili label, icon. Values are what businesses have stored, so changing one cuts existing
    // records off from their entry, while labels can be reworded freely. "other" has to stay last
    // because shownFor() falls back on the last entry.
    static const QList<BizType> table {
        { "retail", "Retail Shop", "Duka la Rejareja", "storefront" },
        { "restaurant", "Restaurant / Café", "Mkahawa / Café", "restaurant" },
        { "food_beverages", "Food & Beverages", "Chakula na Vinywaji", "lunch_dining" },
        { "wholesale", "Wholesale", "Jumla", "inventory_2" },
        { "salon", "Salon & Beauty", "Saluni na Urembo", "content_cut" },
        { "pharmacy", "Pharmacy", "Duka la Dawa", "local_pharmacy" },
        { "electronics", "Electronics", "Vifaa vya Elektroniki", "devices" },
        { "hardware", "Hardware & Building", "Vifaa vya Ujenzi", "hardware" },
        { "tailoring", "Tailoring & Fashion", "Ushonaji na Mitindo", "checkroom" },
        { "agriculture", "Agriculture & Farming", "Kilimo na Ufugaji", "grass" },
        { "transport", "Transport & Logistics", "Usafirishaji", "local_shipping" },
        { "health", "Health & Wellness", "Afya na Ustawi", "favorite" },
        { "education", "Education & Training", "Elimu na Mafunzo", "school" },
        { "construction", "Construction", "Ujenzi", "construction" },
        { "real_estate", "Real Estate", "Mali Isiyohamishika", "home_work" },
        { "printing", "Printing & Branding", "Uchapishaji", "print" },
        { "cleaning", "Cleaning Services", "Huduma za Usafi", "cleaning_services" },
        { "tech_services", "IT & Tech Services", "Huduma za TEHAMA", "computer" },
        { "events", "Events & Entertainment", "Matukio na Burudani", "celebration" },
        { "freelance", "Freelancing", "Kazi za Mkataba", "work" },
        { "consultancy", "Consultancy", "Ushauri wa Kitaalamu", "business_center" },
        { "banking_finance", "Banking & Finance", "Benki na Fedha", "account_balance" },
        { "mobile_money", "Mobile Money Agent", "Wakala wa Pesa za Simu", "mobile_friendly" },
        { "insurance", "Insurance", "Bima", "verified_user" },
        { "photography", "Photography & Video", "Upigaji Picha", "camera_alt" },
        { "media", "Media & Marketing", "Habari na Masoko", "campaign" },
        { "legal", "Legal Services", "Huduma za Kisheria", "gavel" },
        { "security_guard", "Security Services", "Huduma za Usalama", "shield" },
        { "travel", "Travel & Tourism", "Usafiri na Utalii", "flight" },
        { "other", "Other", "Nyingine", "keyboard_control" },
    };
    return table;
}

// Compares exactly, including case. The pointer refers into the static table, so the caller must
// not delete it.
const BizType* BusinessTypeTable::find(const QString& value)
{
    for (const BizType& type : all()) {
        if (type.value == value) {
            return &type;
        }
    }
    return nullptr;
}

QString BusinessTypeTable::labelFor(const QString& value, bool swahiliText)
{
    // The business form may have stored a value in another case ("Retail").
    const QString wanted = value.trimmed();
    for (const BizType& type : all()) {
        if (type.value.compare(wanted, Qt::CaseInsensitive) == 0)
            return type.label(swahiliText);
    }
    return value;
}

const BizType& BusinessTypeTable::shownFor(const QString& value)
{
    const BizType* type = find(value);
    // last() needs a table that is not empty, which the fixed list guarantees. An empty value
    // matches no entry and so also shows as "other".
    return type ? *type : all().last();
}

// Both languages are searched whichever one is on screen: "shop" finds the retail entry for a
// Swahili reader too, and "duka" finds retail and pharmacy in English. The result holds copies in
// the order of the given list, and is empty when nothing matches.
QList<BizType> BusinessTypeTable::search(const QList<BizType>& types, const QString& query)
{
    const QString q = query.toLower().trimmed();
    if (q.isEmpty()) {
        return types;
    }
    QList<BizType> found;
    for (const BizType& type : types) {
        if (type.english.toLower().contains(q) || type.swahili.toLower().contains(q)) {
            found.append(type);
        }
    }
    return found;
}

} // namespace kivora
