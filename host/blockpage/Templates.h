// The block pages: HTML files with named fields, read from one folder at start
// and on reload, one page per policy and language:
//
//   default.en.html  default.fr.html     the page of every policy
//   POLICY.LANG.html                     a policy's own page
//   bypass.LANG.html                     the bypass form, put where a page says {{bypass}}
//   categories.LANG                      "CODE = name" lines: category names in that
//                                        language, and "reason.WORDS = text" for the
//                                        helper's reasons (blanks as "_")
//
// A field is written {{name}}: category, category_code, policy, reason, url,
// client, user, time and bypass; the form also knows site, token and minutes.
// Every value is escaped for HTML when the page is made. A file with an
// unknown field, an unclosed "{{", bytes that are no UTF-8 or over 256 KiB is
// refused with its name and line, and so is a folder without default.en.html:
// the service then keeps the pages it had (or does not start).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class PageTemplate {
public:
    // False with "FILE:LINE: what" in `error`.
    bool Parse(const std::string &text, const std::string &name, bool form, std::string &error);
    // The page with every field's value from `values` (missing: empty), each
    // escaped for HTML, except "bypass", which is the form already made.
    std::string Render(const std::map<std::string, std::string> &values) const;

private:
    struct Part {
        bool field;
        std::string text; // the literal text, or the field's name
    };
    std::vector<Part> m_parts;
};

class TemplateSet {
public:
    // Reads every file of the folder; false with the reasons in `error`.
    bool Load(const std::string &folder, std::string &error);

    // The page for a policy in the best language of the Accept-Language header
    // among those the policy's pages (else the default pages) have.
    const PageTemplate &Page(const std::string &policy, const std::string &acceptLanguage,
                             std::string &language) const;
    // The bypass form in a language; null when the folder has none.
    const PageTemplate *Form(const std::string &language) const;
    // The name of a category code in a language, else in English; empty when
    // neither names it.
    std::string CategoryName(const std::string &code, const std::string &language) const;

private:
    // policy -> language -> page
    std::map<std::string, std::map<std::string, PageTemplate>> m_pages;
    std::map<std::string, PageTemplate> m_forms;
    std::map<std::string, std::map<std::string, std::string>> m_names; // language -> code -> name
};

// The set in force: read by request threads, replaced whole on reload.
std::shared_ptr<const TemplateSet> CurrentTemplates();
void UseTemplates(std::shared_ptr<const TemplateSet> set);
