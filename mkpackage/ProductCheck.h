/* ProductCheck.h: what a product directory must be before mkpackage packages
 * it, and what mkpackage learns of it on the way. */
#ifndef VONTARO_PRODUCT_CHECK_H
#define VONTARO_PRODUCT_CHECK_H

#include <string>
#include <vector>

/* What the archiving needs to know of a product that passed the check. */
struct ProductSurvey {
    std::vector<std::string> topLevel;    /* the root's entries, sorted: tar's operands */
    unsigned long long archiveBytes = 0;  /* what tar will write, near enough for progress */
};

/* The product must have an executable launcher at its root and hold nothing
 * that tar would read only in part, that the installer could not unpack or
 * that would reach outside the destination. Called by MakePackage before it
 * writes anything. */
bool CheckProduct(const std::string &product, ProductSurvey *survey, std::string *fault);

#endif
