// The data tables the application-directory kit writes its files from:
// elements, crystals, standards, the settings file's keys with their
// defaults, and the short texts of the data files this program never reads.

#include "appdir/appdirkit.h"

namespace zalto {

// One record per element from H to Fm in atomic-number order with no gaps, so the 100 entries put
// each element at index atomic number minus one. The last two fields give the oxide formula: Al
// with 2 and 3 is Al2O3, Si with 1 and 2 is SiO2, and an entry with 0 oxygens, such as He, O or
// Au, has no oxide. The line changes from ka to la at Ga and from la to ma at W, and the crystal
// changes within each run of lines, as Ti ka on PET and V ka on LIF show.
const std::vector<KitElement>& kitElements() {
  // symbol, default line, default crystal, oxide cations, oxide oxygens.
  // Light elements count ka, medium ones la, heavy ones ma, each on a crystal
  // that reaches the line inside the spectrometer limits.
  static const std::vector<KitElement> elements = {
      {"H", "ka", "PC3", 2, 1},  {"He", "ka", "PC3", 1, 0}, {"Li", "ka", "PC3", 2, 1},
      {"Be", "ka", "PC3", 1, 1}, {"B", "ka", "PC3", 2, 3},  {"C", "ka", "PC2", 1, 2},
      {"N", "ka", "PC1", 2, 5},  {"O", "ka", "PC1", 1, 0},  {"F", "ka", "TAP", 1, 0},
      {"Ne", "ka", "TAP", 1, 0}, {"Na", "ka", "TAP", 2, 1}, {"Mg", "ka", "TAP", 1, 1},
      {"Al", "ka", "TAP", 2, 3}, {"Si", "ka", "TAP", 1, 2}, {"P", "ka", "PET", 2, 5},
      {"S", "ka", "PET", 1, 3},  {"Cl", "ka", "PET", 1, 0}, {"Ar", "ka", "PET", 1, 0},
      {"K", "ka", "PET", 2, 1},  {"Ca", "ka", "PET", 1, 1}, {"Sc", "ka", "PET", 2, 3},
      {"Ti", "ka", "PET", 1, 2}, {"V", "ka", "LIF", 2, 3},  {"Cr", "ka", "LIF", 2, 3},
      {"Mn", "ka", "LIF", 1, 1}, {"Fe", "ka", "LIF", 1, 1}, {"Co", "ka", "LIF", 1, 1},
      {"Ni", "ka", "LIF", 1, 1}, {"Cu", "ka", "LIF", 1, 1}, {"Zn", "ka", "LIF", 1, 1},
      {"Ga", "la", "TAP", 2, 3}, {"Ge", "la", "TAP", 1, 2}, {"As", "la", "TAP", 2, 3},
      {"Se", "la", "TAP", 1, 2}, {"Br", "la", "TAP", 1, 0}, {"Kr", "la", "TAP", 1, 0},
      {"Rb", "la", "TAP", 2, 1}, {"Sr", "la", "TAP", 1, 1}, {"Y", "la", "TAP", 2, 3},
      {"Zr", "la", "PET", 1, 2}, {"Nb", "la", "PET", 2, 5}, {"Mo", "la", "PET", 1, 3},
      {"Tc", "la", "PET", 2, 7}, {"Ru", "la", "PET", 1, 2}, {"Rh", "la", "PET", 2, 3},
      {"Pd", "la", "PET", 1, 1}, {"Ag", "la", "PET", 2, 1}, {"Cd", "la", "PET", 1, 1},
      {"In", "la", "PET", 2, 3}, {"Sn", "la", "PET", 1, 2}, {"Sb", "la", "PET", 2, 3},
      {"Te", "la", "PET", 1, 2}, {"I", "la", "PET", 1, 0},  {"Xe", "la", "PET", 1, 0},
      {"Cs", "la", "PET", 2, 1}, {"Ba", "la", "PET", 1, 1}, {"La", "la", "LIF", 2, 3},
      {"Ce", "la", "LIF", 2, 3}, {"Pr", "la", "LIF", 2, 3}, {"Nd", "la", "LIF", 2, 3},
      {"Pm", "la", "LIF", 2, 3}, {"Sm", "la", "LIF", 2, 3}, {"Eu", "la", "LIF", 2, 3},
      {"Gd", "la", "LIF", 2, 3}, {"Tb", "la", "LIF", 2, 3}, {"Dy", "la", "LIF", 2, 3},
      {"Ho", "la", "LIF", 2, 3}, {"Er", "la", "LIF", 2, 3}, {"Tm", "la", "LIF", 2, 3},
      {"Yb", "la", "LIF", 2, 3}, {"Lu", "la", "LIF", 2, 3}, {"Hf", "la", "LIF", 1, 2},
      {"Ta", "la", "LIF", 2, 5}, {"W", "ma", "PET", 1, 3},  {"Re", "ma", "PET", 2, 7},
      {"Os", "ma", "PET", 1, 4}, {"Ir", "ma", "PET", 1, 2}, {"Pt", "ma", "PET", 1, 2},
      {"Au", "ma", "PET", 1, 0}, {"Hg", "ma", "PET", 1, 1}, {"Tl", "ma", "PET", 2, 1},
      {"Pb", "ma", "PET", 1, 1}, {"Bi", "ma", "PET", 2, 3}, {"Po", "ma", "PET", 1, 2},
      {"At", "ma", "PET", 1, 0}, {"Rn", "ma", "PET", 1, 0}, {"Fr", "ma", "PET", 2, 1},
      {"Ra", "ma", "PET", 1, 1}, {"Ac", "ma", "PET", 2, 3}, {"Th", "ma", "PET", 1, 2},
      {"Pa", "ma", "PET", 2, 5}, {"U", "ma", "PET", 1, 2},  {"Np", "ma", "PET", 1, 2},
      {"Pu", "ma", "PET", 1, 2}, {"Am", "ma", "PET", 1, 2}, {"Cm", "ma", "PET", 2, 3},
      {"Bk", "ma", "PET", 1, 2}, {"Cf", "ma", "PET", 2, 3}, {"Es", "ma", "PET", 2, 3},
      {"Fm", "ma", "PET", 2, 3},
  };
  // A function-local static is built once, on the first call (thread-safe since C++11), and lives
  // until the program ends, so callers may keep the returned reference.
  return elements;
}

// Each record holds a crystal name, two numbers, and an element and line; each element named here
// also has ka as its default line in kitElements. LLIF, LPET and LTAP repeat the two numbers of
// LIF, PET and TAP and differ only in element and line. Because the reference crystal is picked by
// its place in the table, inserting or moving a record ahead of PET changes it.
const std::vector<KitCrystal>& kitCrystals() {
  // The third record is the reference crystal of every spectrometer position.
  static const std::vector<KitCrystal> crystals = {
      {"LIF", 4.0267f, 0.000053f, "Fe", "ka"}, {"TAP", 25.757f, 0.0021f, "Si", "ka"},
      {"PET", 8.742f, 0.000156f, "Ti", "ka"},  {"LLIF", 4.0267f, 0.000053f, "Cu", "ka"},
      {"LPET", 8.742f, 0.000156f, "Ca", "ka"}, {"LTAP", 25.757f, 0.0021f, "Al", "ka"},
      {"PC0", 45.0f, 0.012f, "F", "ka"},       {"PC1", 60.0f, 0.010f, "O", "ka"},
      {"PC2", 95.0f, 0.006f, "C", "ka"},       {"PC3", 200.0f, 0.003f, "B", "ka"},
      {"LDE1", 59.8f, 0.010f, "O", "ka"},      {"LDE2", 98.0f, 0.006f, "C", "ka"},
      {"LDEB", 145.0f, 0.004f, "B", "ka"},     {"ADP", 10.648f, 0.000287f, "Mg", "ka"},
      {"KAP", 26.632f, 0.0016f, "Al", "ka"},   {"STE", 100.4f, 0.021f, "B", "ka"},
  };
  // The same once-built static table on every call.
  return crystals;
}

// Each record is a number, a short name, a description and the formula as plain text, where a pure
// metal's formula is just its symbol. Fe metal is 26, the same as Fe's atomic number in
// kitElements. The compound numbers all lie above 100, where kitElements ends at Fm, so they
// cannot clash with an element's number. They run in groups: 101 to 107 simple oxides, 120 to 127
// silicates, 140 to 143 sulfides, and 160 to 163 the phosphate and halides. The numbers in the
// table are distinct and ascending.
const std::vector<KitStandard>& kitStandards() {
  // Pure elements carry their atomic number; compounds are numbered by group.
  static const std::vector<KitStandard> standards = {
      {14, "Si metal", "Silicon metal, 99.999 %", "Si"},
      {22, "Ti metal", "Titanium metal, 99.99 %", "Ti"},
      {26, "Fe metal", "Iron metal, 99.99 %", "Fe"},
      {28, "Ni metal", "Nickel metal, 99.99 %", "Ni"},
      {29, "Cu metal", "Copper metal, 99.999 %", "Cu"},
      {79, "Au metal", "Gold metal, 99.99 %", "Au"},
      {101, "MgO", "Periclase MgO, synthetic", "MgO"},
      {102, "Al2O3", "Corundum Al2O3, synthetic", "Al2O3"},
      {103, "SiO2", "Quartz SiO2, synthetic", "SiO2"},
      {104, "TiO2", "Rutile TiO2, synthetic", "TiO2"},
      {105, "Cr2O3", "Eskolaite Cr2O3, synthetic", "Cr2O3"},
      {106, "MnO", "Manganosite MnO, synthetic", "MnO"},
      {107, "Fe2O3", "Hematite Fe2O3", "Fe2O3"},
      {120, "Diopside", "Diopside CaMgSi2O6", "CaMgSi2O6"},
      {121, "Forsterite", "Forsterite Mg2SiO4, synthetic olivine", "Mg2SiO4"},
      {122, "Fayalite", "Fayalite Fe2SiO4, synthetic olivine", "Fe2SiO4"},
      {123, "Albite", "Albite NaAlSi3O8", "NaAlSi3O8"},
      {124, "Orthoclase", "Orthoclase KAlSi3O8", "KAlSi3O8"},
      {125, "Anorthite", "Anorthite CaAl2Si2O8", "CaAl2Si2O8"},
      {126, "Jadeite", "Jadeite NaAlSi2O6", "NaAlSi2O6"},
      {127, "Almandine", "Almandine garnet Fe3Al2Si3O12", "Fe3Al2Si3O12"},
      {140, "Pyrite", "Pyrite FeS2", "FeS2"},
      {141, "Chalcopyrite", "Chalcopyrite CuFeS2", "CuFeS2"},
      {142, "Sphalerite", "Sphalerite ZnS", "ZnS"},
      {143, "Galena", "Galena PbS", "PbS"},
      {160, "Apatite", "Fluorapatite Ca5(PO4)3F", "Ca5(PO4)3F"},
      {161, "Fluorite", "Fluorite CaF2", "CaF2"},
      {162, "Halite", "Halite NaCl, synthetic", "NaCl"},
      {163, "KCl", "Sylvite KCl, synthetic", "KCl"},
  };
  // The same once-built static table on every call.
  return standards;
}

namespace kit {

// Each record pairs an upper-case .DAT file name with the one-line text written for it; the 20
// names are distinct.
const std::vector<DataFileNote>& dataFileNotes() {
  // The first eight texts describe the data of one suite and the rest describe example data. The
  // ...A20 and ...Z10 files are versions of the two k-ratio sets listed just before them, at a 20
  // degree take-off and at 10 kV.
  static const std::vector<DataFileNote> notes = {
      {"XFLUR.DAT", "X-ray fluorescence data of the Quorvina suite"},
      {"ABSORB.DAT", "X-ray absorption data of the Quorvina suite"},
      {"EMPMAC.DAT", "empirical mass absorption coefficients of the Quorvina suite"},
      {"EMPAPF.DAT", "empirical area peak factors of the Quorvina suite"},
      {"LINEMU.DAT", "mass absorption coefficients by emission line of the Quorvina suite"},
      {"CITZMU.DAT", "mass absorption coefficients (fitted) of the Quorvina suite"},
      {"EMPFAC.DAT", "empirical alpha factors of the Quorvina suite"},
      {"EMPPHA.DAT", "empirical pulse-height analyser settings of the Quorvina suite"},
      {"VELCORA.DAT", "example correction data"},
      {"MODAL.DAT", "example modal analysis phases"},
      {"NISTBIN.DAT", "example binary alloy k-ratios"},
      {"MERIDEN.DAT", "example binary oxide k-ratios"},
      {"AUAGCU2.DAT", "example gold, silver and copper alloy k-ratios"},
      {"NISTBINA20.DAT", "example binary alloy k-ratios, 20 degree take-off"},
      {"NISTBINZ10.DAT", "example binary alloy k-ratios, 10 kV"},
      {"MERIDENA20.DAT", "example binary oxide k-ratios, 20 degree take-off"},
      {"MERIDENZ10.DAT", "example binary oxide k-ratios, 10 kV"},
      {"KLV.DAT", "example K, L and M line list"},
      {"SRM.DAT", "example standard reference material compositions"},
      {"ORE.DAT", "example ore mineral compositions"},
  };
  // The same once-built static table on every call.
  return notes;
}

}  // namespace kit
}  // namespace zalto
