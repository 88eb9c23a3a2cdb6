// Anchor of the class library; its parts live in the folders beside this file.
namespace qv::classlib { int anchor = 0; }
