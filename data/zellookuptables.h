#pragma once
// The fixed catalogue of named colour lookup tables offered by the lookup-table
// dialog. Every factory returns a new table with one reference, owned by the caller.
#include <string>
#include <vector>

class vtkLookupTable;

namespace TVX {

// The 21 names, in index order (the index is createLookupTable's argument).
std::vector<std::string> lookupTableNames();

// Builds entry `index`; outside 0..20 it prints "Unknown Lookup Table" and returns null.
vtkLookupTable *createLookupTable(const int &index);

vtkLookupTable *createGrayscaleLookupTable();  // entry 0
vtkLookupTable *createROILookupTable();        // entry 10
vtkLookupTable *createMultilabelLookupTable(); // entry 18

} // namespace TVX
