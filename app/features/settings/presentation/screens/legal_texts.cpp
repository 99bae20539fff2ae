/*
 * Keeps the wording of the legal page in English and Swahili and hands it out as ready strings.
 * One language flag goes into each function: the three list functions return tiles or bullets that
 * pair an icon name with texts, and the two summaries return one long string of paragraphs parted
 * by blank lines. Nothing is kept between calls, so after a language change the caller has to ask
 * again to get the other wording. The two versions of a text mostly stand side by side in a call
 * to pick, so a change of meaning in one needs the same change in the other.
 */
#include "features/settings/presentation/screens/legal_texts.h"

#include <QStringList>

namespace kivora {

namespace {

// Here `sw` is the Swahili text and `swahili` the flag, while in the functions below `sw` is the
// flag itself. English comes first: two texts in the wrong order would still compile and would
// only show up as the wrong language on the page.
QString pick(bool swahili, const char* english, const char* sw)
{
    // The literals hold characters outside ASCII, such as the long dashes in the NBAA tile and the
    // arrow in the privacy text. Decoding them as UTF-8 turns the three bytes of such a dash into
    // one character; read as Latin-1 they would come out as three wrong ones.
    return QString::fromUtf8(swahili ? sw : english);
}

} // namespace

// Returns the tiles in the order of the list, built anew on each call and owned by the caller. The
// abbreviations and icon names are the same in both languages; the names and descriptions follow
// the flag, except for the M-Pesa name, which is one text for both.
std::vector<LegalTexts::Regulator> LegalTexts::regulators(bool sw)
{
    // The braces fill Regulator by position: icon, code, name, text. Since the four fields are all
    // strings, the compiler will not notice two that are swapped, so a new entry has to keep this
    // order. The plans for Phase 2 are plain wording here, tied to no switch in the code.
    return {
        { QStringLiteral("business_center"), QStringLiteral("BRELA"),
            pick(sw, "Business Registrations and Licensing Agency", "Wakala wa Usajili na Leseni za Biashara"),
            pick(sw, "Kivora supports BRELA-registered businesses. Phase 2 will include BRELA registration number validation so your business credentials are verified automatically.",
                "Kivora inasaidia biashara zilizosajiliwa na BRELA. Awamu ya 2 itajumuisha uthibitisho wa nambari ya usajili wa BRELA ili vitambulisho vya biashara yako vithibitishwe kiotomatiki.") },
        { QStringLiteral("receipt_long"), QStringLiteral("TRA"),
            pick(sw, "Tanzania Revenue Authority", "Mamlaka ya Mapato Tanzania"),
            pick(sw, "Kivora tracks VAT at 18% and provides VAT summaries aligned with TRA reporting requirements. EFD (Electronic Fiscal Device) integration is planned for Phase 2. CSV and PDF exports are structured for TRA-compliant filings.",
                "Kivora inafuatilia VAT kwa 18% na kutoa muhtasari wa VAT unaooana na mahitaji ya kuripoti ya TRA. Ujumuishaji wa EFD umepangwa kwa Awamu ya 2. Maudhui ya CSV na PDF yamepangwa kwa uwasilishaji unaokidhi TRA.") },
        { QStringLiteral("account_balance"), QStringLiteral("BoT"), pick(sw, "Bank of Tanzania", "Benki Kuu ya Tanzania"),
            pick(sw, "Because Kivora does not hold or move money, we operate outside the scope of BoT payment institution licensing. We are a software record-keeping tool, not a financial institution.",
                "Kwa sababu Kivora haishiki wala kuhamisha fedha, tunafanya kazi nje ya wigo wa leseni za taasisi za malipo za BoT. Sisi ni chombo cha programu cha kuhifadhi rekodi, sio taasisi ya fedha.") },
        { QStringLiteral("cell_tower"), QStringLiteral("TCRA"),
            pick(sw, "Tanzania Communications Regulatory Authority", "Mamlaka ya Udhibiti wa Mawasiliano Tanzania"),
            pick(sw, "Kivora complies with TCRA digital service requirements including TLS 1.3 encrypted data transmission, data residency in Africa GCP region, and user data transparency under the Personal Data Protection Act (PDPA).",
                "Kivora inazingatia mahitaji ya huduma za kidijitali za TCRA ikiwa ni pamoja na usafirishaji wa data uliosimbwa TLS 1.3, makazi ya data katika eneo la Afrika la GCP, na uwazi wa data ya mtumiaji chini ya Sheria ya Kulinda Data Binafsi (PDPA).") },
        { QStringLiteral("phone_android"), QStringLiteral("M-Pesa"), QStringLiteral("Safaricom/Vodacom Daraja API"),
            pick(sw, "Phase 2 will include M-Pesa Daraja API integration for automatic transaction import. Kivora will register as an approved Daraja API partner. No M-Pesa funds will be held or processed by Kivora.",
                "Awamu ya 2 itajumuisha ujumuishaji wa M-Pesa Daraja API kwa uingizaji wa miamala kiotomatiki. Kivora itajisajili kama mshirika wa Daraja API aliyeidhinishwa. Hakuna fedha za M-Pesa zitakazoshikiliwa au kusindikwa na Kivora.") },
        { QStringLiteral("calculate"), QStringLiteral("NBAA"),
            pick(sw, "National Board of Accountants and Auditors", "Bodi ya Taifa ya Wahasibu na Wakaguzi"),
            pick(sw, "Financial reports in Kivora — Profit & Loss, Balance Sheet, and Cash Flow — are structured to align with NBAA SME accounting standards for proper professional review.",
                "Ripoti za fedha katika Kivora — Faida na Hasara, Mizania, na Mtiririko wa Fedha — zimepangwa kulingana na viwango vya uhasibu wa NBAA kwa SME kwa mapitio sahihi ya kitaalamu.") },
    };
}

// Each bullet is an icon name and one sentence. The last one sends the user to Settings under the
// name the settings page carries as its title, "Settings" or "Mipangilio", so a new title there
// needs a new text here.
std::vector<LegalTexts::Bullet> LegalTexts::dataProtection(bool sw)
{
    // The first string of each pair is a fixed icon key and must not be translated. Only the
    // second goes through the language choice.
    return {
        { QStringLiteral("lock"), pick(sw, "All data is transmitted over TLS 1.3 encrypted connections.", "Data yote inapitishwa kupitia miunganiko iliyosimbwa TLS 1.3.") },
        { QStringLiteral("storage"), pick(sw, "Data is stored in Google Cloud Platform Africa region (Johannesburg).", "Data inahifadhiwa katika eneo la Afrika la Google Cloud Platform (Johannesburg).") },
        { QStringLiteral("analytics"), pick(sw, "Financial amounts are never sent to analytics or crash reporting tools.", "Kiasi cha fedha hakitumwi kamwe kwa zana za uchanganuzi au ripoti za ajali.") },
        { QStringLiteral("share"), pick(sw, "Your data is never sold or shared with third parties for marketing.", "Data yako haiuzwi wala kushirikiwa na watu wengine kwa masoko.") },
        { QStringLiteral("person"), pick(sw, "Each business's data is isolated — other tenants cannot access it.", "Data ya kila biashara imetengwa — wapangaji wengine hawawezi kuifikia.") },
        { QStringLiteral("download"), pick(sw, "You can export or delete your data at any time from Settings.", "Unaweza kuhamisha au kufuta data yako wakati wowote kutoka Mipangilio.") },
    };
}

// Shares facts with the TRA tile in regulators(): the 18% rate and the planned EFD link are
// written out in both places and in both languages. A new rate means editing four strings, as no
// constant stands behind them.
std::vector<LegalTexts::Bullet> LegalTexts::vatAndTax(bool sw)
{
    // The percent sign in the rate is plain text. These strings are not passed through
    // QString::arg, so it needs no escaping.
    return {
        { QStringLiteral("percent"), pick(sw, "Kivora applies the standard Tanzania VAT rate of 18% where enabled.", "Kivora inatumia kiwango cha kawaida cha VAT cha Tanzania cha 18% inapowezesha.") },
        { QStringLiteral("summarize"), pick(sw, "VAT summaries are available in the Financial Reports section.", "Muhtasari wa VAT unapatikana katika sehemu ya Ripoti za Fedha.") },
        { QStringLiteral("file_download"), pick(sw, "CSV and PDF exports are structured to support TRA VAT filings.", "Maudhui ya CSV na PDF yamepangwa kusaidia uwasilishaji wa VAT wa TRA.") },
        { QStringLiteral("devices"), pick(sw, "EFD (Electronic Fiscal Device) integration is planned for Phase 2.", "Ujumuishaji wa EFD (Kifaa cha Fedha cha Kielektroniki) umepangwa kwa Awamu ya 2.") },
    };
}

// Gives one string of nine paragraphs: an opening line, the clauses 1 to 7 and the contact line.
// The address is added as it comes, so an empty one leaves the label "Contact: " with nothing
// after it.
QString LegalTexts::termsSummary(bool sw, const QString& supportEmail)
{
    // The clause numbers are part of the texts, not counted by the code. Putting in a clause or
    // taking one out means renumbering those after it, in both languages.
    const QStringList paragraphs {
        pick(sw, "By using Kivora, you agree to the following:", "Kwa kutumia Kivora, unakubaliana na yafuatayo:"),
        pick(sw, "1. Eligibility: you must be 18 years or older and operate a legitimate business.",
            "1. Kustahili: lazima uwe na umri wa miaka 18 au zaidi na uendeshe biashara halali."),
        pick(sw, "2. Account responsibility: you are responsible for keeping your PIN and login credentials secure. Kivora is not liable for unauthorised access due to shared credentials.",
            "2. Jukumu la akaunti: unajibika kwa kuweka PIN na vitambulisho vyako vya kuingia salama. Kivora haiwajibiki kwa ufikiaji usioidhinishwa kutokana na vitambulisho vilivyoshirikiwa."),
        pick(sw, "3. Acceptable use: Kivora is for lawful business record-keeping only. Fraudulent, illegal, or deceptive use is strictly prohibited.",
            "3. Matumizi yanayokubalika: Kivora ni kwa kuhifadhi rekodi za biashara halali tu. Matumizi ya udanganyifu, haramu, au ya udanganyifu yamepigwa marufuku kabisa."),
        pick(sw, "4. Data accuracy: you are responsible for the accuracy of data you enter. Kivora reports are based on the data you provide.",
            "4. Usahihi wa data: unajibika kwa usahihi wa data unayoingiza. Ripoti za Kivora zinategemea data unayotoa."),
        pick(sw, "5. Service availability: we aim for 99.9% uptime but do not guarantee uninterrupted service. Planned maintenance will be communicated in advance.",
            "5. Upatikanaji wa huduma: tunalenga muda wa kuendesha wa 99.9% lakini hatuhakikishi huduma isiyokatizwa. Matengenezo yaliyopangwa yatawasilishwa mapema."),
        pick(sw, "6. Limitation of liability: Kivora is not liable for financial decisions made based on app data.",
            "6. Ukomo wa dhima: Kivora haiwajibiki kwa maamuzi ya kifedha yaliyofanywa kulingana na data ya programu."),
        pick(sw, "7. Governing law: these terms are governed by the laws of Tanzania.",
            "7. Sheria inayotumika: masharti haya yanasimamiwa na sheria za Tanzania."),
        pick(sw, "Contact: ", "Wasiliana: ") + supportEmail,
    };
    // join sets the separator between paragraphs only, so nine paragraphs get eight blank lines
    // and the text ends with the address, without a trailing line break.
    return paragraphs.join(QStringLiteral("\n\n"));
}

// Built like termsSummary, with eight paragraphs: an opening, the points 1 to 6 and the contact
// line. The deletion page is set into the middle of point 6, the support address at the very end.
QString LegalTexts::privacySummary(bool sw, const QString& supportEmail, const QString& deletionPage)
{
    // Point 6 is put together from three pieces: a lead that ends in a space, the page address,
    // and a tail that starts with one. Without those spaces the address would run into the words
    // around it. Point 4 names the way through the app, "Settings → Legal & Compliance", which
    // repeats the page title and the row title of the settings screen, so renaming either there
    // means changing this text too.
    const QStringList paragraphs {
        sw ? QStringLiteral("Kivora (\"sisi\", \"yetu\") inakusanya taarifa zinazohitajika tu kutoa huduma za usimamizi wa biashara kwako.")
           : QStringLiteral("Kivora (\"we\", \"our\", \"us\") collects only the information necessary to provide business management services to you."),
        pick(sw, "1. Data we collect: account details, business transactions, customer names and phone numbers, expense records, inventory data, and uploaded receipts and logos.",
            "1. Data tunayokusanya: taarifa za akaunti, miamala ya biashara, majina na nambari za simu za wateja, rekodi za gharama, data ya bidhaa, na risiti au nembo zilizopakiwa."),
        pick(sw, "2. How we use it: to power Kivora features, generate reports, and improve the app. We never sell your data.",
            "2. Jinsi tunavyoitumia: kuendesha vipengele vya Kivora, kuzalisha ripoti, na kuboresha programu. Hatuuzi data yako kamwe."),
        pick(sw, "3. Device access: camera access is used only when you scan a barcode or capture a receipt/logo. Contacts access is requested only when you choose to import customers. Kivora does not request location, SMS, or call-log access.",
            "3. Ufikiaji wa kifaa: kamera hutumika tu unapochanganua msimbo pau au kupiga picha ya risiti/nembo. Ruhusa ya mawasiliano huombwa tu unapochagua kuingiza wateja. Kivora haiombi ruhusa ya eneo, SMS, wala kumbukumbu za simu."),
        pick(sw, "4. Your rights: you may export or delete all your data at any time from Settings → Legal & Compliance.",
            "4. Haki zako: unaweza kuhamisha au kufuta data yako yote wakati wowote kutoka Mipangilio → Kisheria na Uzingatiaji."),
        pick(sw, "5. Service providers: Firebase and Google Cloud provide authentication, storage, database, and security services. Kivora does not use a third-party crash-reporting or analytics service, and has no third-party AI integration.",
            "5. Watoa huduma: Firebase na Google Cloud hutoa uthibitishaji, hifadhi, hifadhidata na usalama. Kivora haitumii huduma ya nje ya kuripoti hitilafu wala uchambuzi, na haina muunganisho wa AI wa mtu mwingine."),
        pick(sw, "6. Deletion: permanently delete your account in Settings, or visit ", "6. Ufutaji: futa akaunti yako kabisa kwenye Mipangilio, au tembelea ")
            + deletionPage + pick(sw, " if you cannot sign in.", " usipoweza kuingia."),
        pick(sw, "For questions, contact: ", "Kwa maswali, wasiliana: ") + supportEmail,
    };
    // Both inserted values are joined by +, not by arg, so a percent sign in an address stays as
    // it is.
    return paragraphs.join(QStringLiteral("\n\n"));
}

} // namespace kivora
