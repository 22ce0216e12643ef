/* ToolkitAtoms.cpp: asks the server in one request for the atoms that the
 * toolkit would otherwise ask for one at a time, a round trip each, while the
 * window is built and first shown. */
#include "Installer.h"

#include <iterator>

/* The names the toolkit asks for one by one after its initialisation (the
 * remote display benchmark, bench/README.md, shows where): the text widgets'
 * selection targets (UTF8_STRING, and STRING for the encoding of the locale),
 * the font property the list reads when it draws its items, and the editres
 * protocol's atoms, asked for at the first event. Xlib keeps every atom it has
 * learnt, so the toolkit's own requests for these names are then answered
 * from that cache. The toolkit creates each of them anyway: none of its
 * requests for them is a mere question whether the atom exists. */
static const char *const kToolkitAtomNames[] = {
    "UTF8_STRING", "STRING",         "CHARSET_REGISTRY", "Editres",
    "EditresCommand", "EditresProtocol", "EditresClientVal",
};

void InternToolkitAtoms()
{
    Atom atoms[std::size(kToolkitAtomNames)];
    XInternAtoms(XtDisplay(toplevel), const_cast<char **>(kToolkitAtomNames),
                 static_cast<int>(std::size(kToolkitAtomNames)), False, atoms);
}
