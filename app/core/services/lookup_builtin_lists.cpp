/*
 * Holds the fallback lists of regions with districts, cities and business types, plus the set of
 * known icon names. Each accessor builds its list on the first call as a function-local static and
 * hands out a const reference to that one instance, so no call order is needed. The fetch methods
 * copy a list into their request and return it only when no stored text is usable and the remote
 * read gives nothing. A built-in list is not written to the preferences, so the next fetch asks
 * the remote side again.
 */
#include "core/services/lookup_service.h"

// The lists built into the program, used when neither the cloud nor a stored copy answers.

namespace kivora {

// Pairs each region with its districts in the type that decodeDistricts and the remote read also
// produce. A region name may be a district name too, as with Kigoma, Singida and Tabora, so a bare
// name does not say which level it belongs to.
const DistrictTable& LookupService::builtInDistricts()
{
    // The table keeps the order written here: mainland regions by name from Arusha to Tanga, then
    // the three of Zanzibar, then the two of Pemba. The remote read walks a QVariantMap and so
    // yields key order, where Pemba North would come between Njombe and Pwani. Find a region by
    // its name, not by its position. Every region here has at least one district, which a remote
    // table does not promise.
    static const DistrictTable table {
        { QStringLiteral("Arusha"),
            { QStringLiteral("Arusha City"), QStringLiteral("Arumeru"), QStringLiteral("Karatu"),
                QStringLiteral("Longido"), QStringLiteral("Meru"), QStringLiteral("Monduli"),
                QStringLiteral("Ngorongoro") } },
        { QStringLiteral("Dar es Salaam"),
            { QStringLiteral("Ilala"), QStringLiteral("Kinondoni"), QStringLiteral("Kigamboni"),
                QStringLiteral("Temeke"), QStringLiteral("Ubungo") } },
        { QStringLiteral("Dodoma"),
            { QStringLiteral("Bahi"), QStringLiteral("Chamwino"), QStringLiteral("Chemba"),
                QStringLiteral("Dodoma City"), QStringLiteral("Kondoa"), QStringLiteral("Kongwa"),
                QStringLiteral("Mpwapwa") } },
        { QStringLiteral("Geita"),
            { QStringLiteral("Bukombe"), QStringLiteral("Chato"), QStringLiteral("Geita Town"),
                QStringLiteral("Mbogwe"), QStringLiteral("Nyang'hwale") } },
        { QStringLiteral("Iringa"),
            { QStringLiteral("Iringa City"), QStringLiteral("Kilolo"), QStringLiteral("Mafinga"),
                QStringLiteral("Mufindi") } },
        { QStringLiteral("Kagera"),
            { QStringLiteral("Biharamulo"), QStringLiteral("Bukoba"), QStringLiteral("Karagwe"),
                QStringLiteral("Kyerwa"), QStringLiteral("Missenyi"), QStringLiteral("Muleba"),
                QStringLiteral("Ngara") } },
        { QStringLiteral("Katavi"), { QStringLiteral("Mlele"), QStringLiteral("Mpanda") } },
        { QStringLiteral("Kigoma"),
            { QStringLiteral("Buhigwe"), QStringLiteral("Kakonko"), QStringLiteral("Kasulu"),
                QStringLiteral("Kibondo"), QStringLiteral("Kigoma"), QStringLiteral("Uvinza") } },
        { QStringLiteral("Kilimanjaro"),
            { QStringLiteral("Hai"), QStringLiteral("Moshi City"), QStringLiteral("Mwanga"),
                QStringLiteral("Rombo"), QStringLiteral("Same"), QStringLiteral("Siha"),
                QStringLiteral("Vunjo") } },
        { QStringLiteral("Lindi"),
            { QStringLiteral("Kilwa"), QStringLiteral("Liwale"), QStringLiteral("Lindi City"),
                QStringLiteral("Nachingwea"), QStringLiteral("Ruangwa") } },
        { QStringLiteral("Manyara"),
            { QStringLiteral("Babati"), QStringLiteral("Hanang"), QStringLiteral("Kiteto"),
                QStringLiteral("Mbulu"), QStringLiteral("Simanjiro") } },
        { QStringLiteral("Mara"),
            { QStringLiteral("Bunda"), QStringLiteral("Butiama"), QStringLiteral("Musoma"),
                QStringLiteral("Rorya"), QStringLiteral("Serengeti"), QStringLiteral("Tarime") } },
        { QStringLiteral("Mbeya"),
            { QStringLiteral("Busokelo"), QStringLiteral("Chunya"), QStringLiteral("Kyela"),
                QStringLiteral("Mbarali"), QStringLiteral("Mbeya City"),
                QStringLiteral("Rungwe") } },
        { QStringLiteral("Morogoro"),
            { QStringLiteral("Gairo"), QStringLiteral("Kilombero"), QStringLiteral("Kilosa"),
                QStringLiteral("Malinyi"), QStringLiteral("Morogoro City"),
                QStringLiteral("Mvomero"), QStringLiteral("Ulanga") } },
        { QStringLiteral("Mtwara"),
            { QStringLiteral("Masasi"), QStringLiteral("Mtwara City"), QStringLiteral("Nanyumbu"),
                QStringLiteral("Newala"), QStringLiteral("Tandahimba") } },
        { QStringLiteral("Mwanza"),
            { QStringLiteral("Ilemela"), QStringLiteral("Kwimba"), QStringLiteral("Magu"),
                QStringLiteral("Misungwi"), QStringLiteral("Nyamagana"),
                QStringLiteral("Sengerema"), QStringLiteral("Ukerewe") } },
        { QStringLiteral("Njombe"),
            { QStringLiteral("Ludewa"), QStringLiteral("Makambako"), QStringLiteral("Makete"),
                QStringLiteral("Njombe Town"), QStringLiteral("Wanging'ombe") } },
        { QStringLiteral("Pwani"),
            { QStringLiteral("Bagamoyo"), QStringLiteral("Kibaha"), QStringLiteral("Kibiti"),
                QStringLiteral("Kisarawe"), QStringLiteral("Mafia"), QStringLiteral("Mkuranga"),
                QStringLiteral("Rufiji") } },
        { QStringLiteral("Rukwa"),
            { QStringLiteral("Kalambo"), QStringLiteral("Nkasi"), QStringLiteral("Sumbawanga") } },
        { QStringLiteral("Ruvuma"),
            { QStringLiteral("Madaba"), QStringLiteral("Mbinga"), QStringLiteral("Nyasa"),
                QStringLiteral("Songea"), QStringLiteral("Tunduru") } },
        { QStringLiteral("Shinyanga"),
            { QStringLiteral("Kahama"), QStringLiteral("Kishapu"), QStringLiteral("Shinyanga") } },
        { QStringLiteral("Simiyu"),
            { QStringLiteral("Bariadi"), QStringLiteral("Busega"), QStringLiteral("Itilima"),
                QStringLiteral("Maswa"), QStringLiteral("Meatu") } },
        { QStringLiteral("Singida"),
            { QStringLiteral("Ikungi"), QStringLiteral("Iramba"), QStringLiteral("Manyoni"),
                QStringLiteral("Mkalama"), QStringLiteral("Singida") } },
        { QStringLiteral("Songwe"),
            { QStringLiteral("Ileje"), QStringLiteral("Mbozi"), QStringLiteral("Momba"),
                QStringLiteral("Songwe") } },
        { QStringLiteral("Tabora"),
            { QStringLiteral("Igunga"), QStringLiteral("Kaliua"), QStringLiteral("Nzega"),
                QStringLiteral("Sikonge"), QStringLiteral("Tabora"), QStringLiteral("Urambo"),
                QStringLiteral("Uyui") } },
        { QStringLiteral("Tanga"),
            { QStringLiteral("Handeni"), QStringLiteral("Kilindi"), QStringLiteral("Korogwe"),
                QStringLiteral("Lushoto"), QStringLiteral("Mkinga"), QStringLiteral("Muheza"),
                QStringLiteral("Pangani"), QStringLiteral("Tanga City") } },
        { QStringLiteral("Zanzibar North"),
            { QStringLiteral("Kaskazini A"), QStringLiteral("Kaskazini B") } },
        { QStringLiteral("Zanzibar South"),
            { QStringLiteral("Kati"), QStringLiteral("Kusini"), QStringLiteral("Magharibi") } },
        { QStringLiteral("Zanzibar West"),
            { QStringLiteral("Magharibi"), QStringLiteral("Mjini") } },
        { QStringLiteral("Pemba North"), { QStringLiteral("Micheweni"), QStringLiteral("Wete") } },
        { QStringLiteral("Pemba South"),
            { QStringLiteral("Chake Chake"), QStringLiteral("Mkoani") } },
    };
    return table;
}

// Each city is a map from language code to name, and every built-in entry has both "en" and "sw".
// Remote and stored entries carry whatever keys their source has, so code that reads a city must
// be ready for a missing key.
const QList<CityNames>& LookupService::builtInCities()
{
    // The lambda runs once, inside the initialisation of the static, so the list can be filled
    // step by step and still be const afterwards. Other threads that call during that first run
    // wait for it to finish.
    static const QList<CityNames> cities = [] {
        // These names are spelled the same in both languages, so one string per city is enough.
        // Their order is kept and is not alphabetical. A city whose Swahili name differs needs an
        // append of its own, like the closing entry.
        const char* const names[] = { "Dar es Salaam", "Dodoma", "Mwanza", "Arusha", "Mbeya",
            "Tanga", "Morogoro", "Iringa", "Tabora", "Kigoma", "Moshi", "Shinyanga", "Singida",
            "Songea", "Bukoba", "Musoma", "Sumbawanga", "Geita", "Kahama", "Mtwara", "Lindi",
            "Njombe", "Mpanda", "Babati", "Kibaha", "Handeni", "Korogwe", "Bagamoyo", "Ifakara",
            "Sengerema", "Nzega", "Bariadi", "Masasi", "Newala", "Tukuyu", "Tunduma", "Tunduru",
            "Tarime", "Kasulu", "Kibondo", "Uvinza", "Same", "Kilosa", "Mkuranga", "Chalinze",
            "Kibaigwa", "Vwawa", "Mafinga", "Pemba", "Wete", "Chake Chake" };
        QList<CityNames> list;
        for (const char* name : names) {
            const QString text = QString::fromUtf8(name);
            // For Dodoma, both "en" and "sw" hold Dodoma. With both keys filled, a reader can pick
            // by language code without a special case for names that have no translation.
            list.append(
                CityNames { { QStringLiteral("en"), text }, { QStringLiteral("sw"), text } });
        }
        // The catch-all has two different texts, so it cannot go through the loop. Appended here
        // it also stays last: the 51 names above make it entry 52.
        list.append(CityNames { { QStringLiteral("en"), QStringLiteral("Other") },
            { QStringLiteral("sw"), QStringLiteral("Nyingine") } });
        return list;
    }();
    return cities;
}

// Each type is a map with four texts: "value", "en", "sw" and "icon". Remote and stored entries
// have the same QVariantMap type, but their keys are not checked, so only the built-in ones are
// certain to hold all four. The list keeps the order of the rows, with Other at the end.
const QList<QVariantMap>& LookupService::builtInBusinessTypes()
{
    // One row of the table below. The fields are filled by position and share one type, so swapped
    // texts compile without complaint: English comes first, then Swahili, then the icon. The
    // pointers refer to string literals, which live as long as the program.
    struct Row {
        const char* name;
        const char* swahili;
        const char* icon;
    };
    static const QList<QVariantMap> types = [] {
        // Icons repeat, so they do not identify a type: content_cut serves both the tailoring and
        // the salon row. A new row with an icon that knownIconNames lacks needs it added there
        // too, or iconFromName will replace it with "category".
        const Row rows[] = {
            { "Retail", "Uuzaji Rejareja", "store" },
            { "Wholesale", "Uuzaji wa Jumla", "storefront" },
            { "Supermarket", "Duka Kuu", "shopping_bag" },
            { "Grocery & Convenience", "Vyakula na Duka Dogo", "inventory_2" },
            { "Electronics & Mobile Phones", "Vifaa vya Elektroniki na Simu", "phone_android" },
            { "Fashion & Boutique", "Mavazi na Boutique", "checkroom" },
            { "Tailoring & Textiles", "Ususi na Vitambaa", "content_cut" },
            { "Beauty & Cosmetics", "Urembo na Vipodozi", "face" },
            { "Salon & Barber", "Saluni na Kinyozi", "content_cut" },
            { "Restaurant", "Mkahawa", "restaurant" },
            { "Cafe & Bakery", "Kahawa na Mikate", "bakery_dining" },
            { "Street Food", "Chakula cha Mtaani", "lunch_dining" },
            { "Catering", "Upishi na Huduma za Chakula", "restaurant" },
            { "Agriculture", "Kilimo", "agriculture" },
            { "Agribusiness", "Biashara ya Kilimo", "agriculture" },
            { "Livestock & Poultry", "Mifugo na Kuku", "pets" },
            { "Fishing", "Uvuvi", "agriculture" },
            { "Manufacturing", "Uzalishaji", "build" },
            { "Construction", "Ujenzi", "construction" },
            { "Hardware & Building Materials", "Vifaa vya Ujenzi", "handyman" },
            { "Transportation & Logistics", "Usafirishaji na Logistiki", "local_shipping" },
            { "Travel & Tours", "Safari na Utalii", "travel_explore" },
            { "Hotel & Accommodation", "Hoteli na Malazi", "hotel" },
            { "Pharmacy & Healthcare", "Famasia na Afya", "medical_services" },
            { "Clinic & Laboratory", "Kliniki na Maabara", "medical_services" },
            { "Education & Training", "Elimu na Mafunzo", "school" },
            { "Real Estate", "Mali Isiyohamishika", "real_estate_agent" },
            { "Financial Services", "Huduma za Kifedha", "account_balance" },
            { "ICT & Software", "TEHAMA na Programu", "computer" },
            { "Printing & Stationery", "Uchapishaji na Vifaa vya Ofisi", "print" },
            { "Automotive & Spare Parts", "Magari na Vipuri", "directions_car" },
            { "Fuel & Lubricants", "Mafuta na Vilainishi", "local_gas_station" },
            { "E-commerce", "Biashara Mtandaoni", "shopping_bag" },
            { "Entertainment & Events", "Burudani na Matukio", "campaign" },
            { "Cleaning Services", "Huduma za Usafi", "cleaning_services" },
            { "Security Services", "Huduma za Ulinzi", "security" },
            { "NGO & Community Services", "Asasi na Huduma za Jamii", "category" },
            { "Export & Import", "Uuzaji wa Nje na Uagizaji", "local_shipping" },
            { "Agricultural Inputs", "Vifaa na Pembejeo za Kilimo", "agriculture" },
            { "Media & Communications", "Vyombo vya Habari na Mawasiliano", "campaign" },
            { "Jewelry & Crafts", "Vito na Ufundi", "sell" },
            { "Furniture & Carpentry", "Samani na Useremala", "home" },
            { "Water & Beverages", "Maji na Vinywaji", "local_drink" },
            { "Auto Repair", "Matengenezo ya Magari", "build" },
            { "Other", "Nyingine", "category" },
        };
        QList<QVariantMap> list;
        for (const Row& r : rows) {
            // The English name becomes both "value" and "en", so rewording the English of a row
            // also changes its value, and anything holding the old value no longer matches this
            // list.
            const QString name = QString::fromUtf8(r.name);
            // The first row gives value Retail, en Retail, sw Uuzaji Rejareja and icon store.
            list.append(
                QVariantMap { { QStringLiteral("value"), name }, { QStringLiteral("en"), name },
                    { QStringLiteral("sw"), QString::fromUtf8(r.swahili) },
                    { QStringLiteral("icon"), QString::fromUtf8(r.icon) } });
        }
        return list;
    }();
    return types;
}

// The set that iconFromName tests a name against. The icon of a remote or stored business type is
// not checked when it is read, so an unfamiliar name is caught only by that test.
const QStringList& LookupService::knownIconNames()
{
    // "category" is absent although some business type rows use it: iconFromName returns that same
    // name for anything it does not find, so the result is equal either way. The other icons of
    // the built-in rows are all listed. The search goes through these 33 names one by one, and
    // their order has no effect on the result.
    static const QStringList names { QStringLiteral("store"), QStringLiteral("storefront"),
        QStringLiteral("shopping_bag"), QStringLiteral("inventory_2"),
        QStringLiteral("phone_android"), QStringLiteral("checkroom"), QStringLiteral("content_cut"),
        QStringLiteral("face"), QStringLiteral("build"), QStringLiteral("construction"),
        QStringLiteral("handyman"), QStringLiteral("restaurant"), QStringLiteral("bakery_dining"),
        QStringLiteral("lunch_dining"), QStringLiteral("agriculture"), QStringLiteral("pets"),
        QStringLiteral("local_shipping"), QStringLiteral("travel_explore"), QStringLiteral("hotel"),
        QStringLiteral("medical_services"), QStringLiteral("school"),
        QStringLiteral("real_estate_agent"), QStringLiteral("account_balance"),
        QStringLiteral("computer"), QStringLiteral("print"), QStringLiteral("directions_car"),
        QStringLiteral("local_gas_station"), QStringLiteral("campaign"),
        QStringLiteral("cleaning_services"), QStringLiteral("security"), QStringLiteral("sell"),
        QStringLiteral("local_drink"), QStringLiteral("home") };
    return names;
}

} // namespace kivora
