/*
 * Builds the program's menu tree once from a static table and hands out read-only nodes. kMenus
 * lists each menu by its path, with rows of label, description and target. Tree's constructor
 * first adds copies of the FILE/READ branch under FILE/MERGE and FILE/INFO, then creates one node
 * per menu path before filling any, so a row may point at a menu listed later. Each row then
 * either links to the shared submenu node its target names or gets a fresh leaf whose id is the
 * menu path plus the trimmed label. tree() builds the Tree on first use, and root_menu, find_menu
 * and all_nodes read from it.
 */
#include "ui/menu_tree.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace veldra::ui {

namespace {

// What an item leads to: a submenu (by its path), a leaf with a handler, or
// an item the program lists but has no handler for.
constexpr const char* kLeaf = nullptr;
// An empty target marks a listed item with no handler: the constructor gives it a leaf with
// installed false, which choose answers with the not-installed notice. It differs from kLeaf, a
// null pointer, only where installed is set; the submenu test checks both for null and for an
// empty string, so neither counts as a submenu.
constexpr const char* kNoHandler = "";

// One item of a menu; the brace rows of kMenus fill its three pointers in order.
struct ItemRow {
  // Shown on the bar. The constructor pads every label but the menu's last to 8 characters with
  // spaces, and resize would cut a longer one to 8; trailing spaces and \x1A characters are
  // dropped when the label becomes part of a leaf id.
  const char* label;
  // Stored in the node as a string_view into this literal, so the text lives as long as the
  // program.
  const char* description;
  // A menu path, kLeaf or kNoHandler. A path must name a menu in the table or in the MERGE and
  // INFO copies, or the constructor's map lookup throws std::out_of_range.
  const char* leads_to;
};

// One menu: its path, "" for the root, and its rows in bar order.
struct MenuTable {
  const char* path;
  // Read only by copying into Tree::Menu, whose vector can drop rows.
  std::initializer_list<ItemRow> items;
};

// Each menu once, under the path by which it is first reached; a submenu
// reached by several paths is one shared node. FILE/MERGE and FILE/INFO are
// made from the FILE/READ branch (see Tree).
const MenuTable kMenus[] = {
    {"",
     {
      {"FILE", "Load, save, merge, and list files", "FILE"},
      {"ENVIRN", "VELDRA Environment and optional features", "ENVIRN"},
      {"PRINT", "Print a Picture to a Disk file or a Printer", "PRINT"},
      {"IMAGE", "Alter Picture shape and size", "IMAGE"},
      {"DRAW", "Draw lines, circles, boxes, dots.", "DRAW"},
      {"TYPE", "Enter text on screen, Select active font", "DRAW/TEXT"},
      {"SCAN", "Read/write image data from CANON IX-12, JLASER and other devices", "SCAN"},
      {"QUIT", "Exit to operating system", "QUIT"},
     }},
    {"FILE",
     {
      {"READ", "Load a file from disk into the workspace", "FILE/READ"},
      {"SAVE", "Write picture information to disk", "FILE/SAVE"},
      {"MERGE", "Combine a file from disk with the current picture", "FILE/MERGE"},
      {"LIST", "List files or change disk or directory", kLeaf},
      {"INFO", "Load a file from disk into the workspace", "FILE/INFO"},
      {"CHECK", "Check For Recognizeable file header", kLeaf},
     }},
    {"FILE/READ",
     {
      {"VLZ", "Quillnet ultra-squished data format", kLeaf},
      {"TEXT", "ASCII text files with VELDRA escape sequences", kLeaf},
      {"LANG", "LOTUS PIC and Postscript files", "FILE/READ/LANG"},
      {"BLOAD", "Basic BLOAD/BSAVE format files", "FILE/READ/BLOAD"},
      {"FONTS", "Load VLZ Fonts", "FILE/READ/FONTS"},
      {"GUESS", "Best Guess: MicroSoft Paint, GEM, Zsoft PCX, GIF, TIF or MacPaint", kLeaf},
      {"MORE\x1A", "MORE data types - various packages", "FILE/READ/MORE"},
      {"PNG", "Portable Network Graphics", kLeaf},
      {"NETPBM", "Portable bitmap (.PBM)", kLeaf},
     }},
    {"FILE/READ/LANG",
     {
      {"LOTUS", "Lotus PIC files (Without text, color or fill)", kLeaf},
      {"POST", "Post Script files (Scanner Graphics)", kLeaf},
      {"SLD", "AutoCAD SLD Slide files", kLeaf},
     }},
    {"FILE/READ/BLOAD",
     {
      {"CGA", "CGA B800 16K interlaced screens", kLeaf},
      {"EGA", "EGA A000 32K 640*350 single plane screens", kLeaf},
      {"AT&T", "AT&T B800 640*400 interlace 4 screens", kLeaf},
      {"HERC", "Hercules B000 720*348 interlace 4 screens", kLeaf},
      {"640*400", "VGA and similar modes 32k at A000", kLeaf},
      {"480", "Enahanced EGA 640*480 modes - A000", kLeaf},
      {"720", "720 wide modes at A000, up to 48k", kLeaf},
     }},
    {"FILE/READ/FONTS",
     {
      {"1", "Load Font 1", kLeaf},
      {"2", "Load Font 2", kLeaf},
      {"3", "Load Font 3", kLeaf},
      {"4", "Load Font 4", kLeaf},
     }},
    {"FILE/READ/MORE",
     {
      {"APPLE", "Apple MacIntosh MacPaint format", kLeaf},
      {"PCB", "PC Paintbrush", kLeaf},
      {"IMG", "EFS Image files", kLeaf},
      {"WIPS", "Datacopy Corp. uncompressed WIPS Files", kLeaf},
      {"RLE", "RLE Run Length Encoded Files from Compuserve", kLeaf},
      {"CUT", "Dr. Halo II & III CUT files", kLeaf},
      {"FONTASY", "FONTASY load block or BASIC PUT/GET files", kLeaf},
      {"SFP", "Type to screen with HP Soft font", kLeaf},
      {"LJET", "Printer output files for HP LaserJet", kLeaf},
      {"MORE\x1A", "Even more file formats", "FILE/READ/MORE/MORE"},
     }},
    {"FILE/READ/MORE/MORE",
     {
      {"MSP", "Microsoft Paint file (.MSP)", kLeaf},
      {"PIG", "Ricoh IS30 Pixel Image Generation files", kLeaf},
      {"RAS", "Show file RAS format", kLeaf},
      {"TIFF", "Aldus - Microsoft TIFF files", kLeaf},
      {"GEM", "GEM Image file (.IMG) created by GEM Paint", kLeaf},
      {"ISF", "IBM Image Support Facility 2 v1.00", kLeaf},
      {"DEGAS", "DEGAS Atari ST files. Uncompressed Only.", kLeaf},
      {"ART", "PFS First Publisher .ART files", kLeaf},
      {"FAX", "Complete PC FAX files", kNoHandler},
      {"OTHER\x1A", "And a few more formats", "FILE/READ/MORE/MORE/OTHER"},
     }},
    {"FILE/READ/MORE/MORE/OTHER",
     {
      {"PDA", "PALANTIR PDA Uncompressed", kLeaf},
      {"IFF", "AMIGA IFF Graphics files. Black and white.", kLeaf},
      {"GIF", "Compuserve Graphics Interchange Format. 2,4 or 16 color only.", kLeaf},
      {"DCX", "Panasonic FAX partner FAX files", kLeaf},
      {"SHOP", "PRINTSHOP Graphics Libraries. (DAT Libraries)", kLeaf},
      {"NEWS", "NewsMaster Graphics Libraries. (SHP files)", kLeaf},
      {"CA", "Newsroom Pro CA files (numbered files only)", kLeaf},
     }},
    {"FILE/SAVE",
     {
      {"VLZ", "Quillnet ultra-squished data format", kLeaf},
      {"LOAD", "Basic BLOAD/BSAVE format files", "FILE/SAVE/LOAD"},
      {"OTHERS", "Additional file formats you may write", "FILE/SAVE/OTHERS"},
     }},
    {"FILE/SAVE/LOAD",
     {
      {"CGA", "CGA B800 16K interlaced screens", kLeaf},
      {"EGA", "EGA A000 32K 640*350 single plane screens", kLeaf},
      {"AT&T", "AT&T B800 640*400 interlace 4 screens", kLeaf},
      {"HERC", "Hercules B000 720*348 interlace 4 screens", kLeaf},
      {"640*400", "VGA and similar modes 32k at A000", kLeaf},
      {"480", "Enahanced EGA 640*480 modes - A000", kLeaf},
      {"720", "720 wide modes at A000, up to 48k", kLeaf},
     }},
    {"FILE/SAVE/OTHERS",
     {
      {"FONTASY", "FONTASY load block or BASIC PUT/GET files", kLeaf},
      {"MORE\x1A", "And a few more formats", "FILE/SAVE/OTHERS/MORE"},
     }},
    {"FILE/SAVE/OTHERS/MORE",
     {
      {"1.0", "PC PAINT version 1.0", kNoHandler},
      {"APPLE", "Apple MacIntosh MacPaint format", kLeaf},
      {"BINARY", "MacPaint with a MacBinary header", kLeaf},
      {"ZSOFT", "ZSoft PC Paintbrush PCX, one plane", kLeaf},
      {"GEM", "GEM Image file (.IMG)", kLeaf},
      {"MSP", "Microsoft Paint file (.MSP)", kLeaf},
      {"TIFF", "TIFF, Group 4 fax coding", kLeaf},
      {"PNG", "Portable Network Graphics", kLeaf},
      {"NETPBM", "Portable bitmap (.PBM)", kLeaf},
     }},
    {"ENVIRN",
     {
      {"CONFIG", "Set and Save configuration", "ENVIRN/CONFIG"},
      {"BREAK", "Set debug INT 3 breakpoints (true hackers only)", "ENVIRN/BREAK"},
      {"SCREEN", "Change the screen mode", "ENVIRN/CONFIG/SCREEN"},
      {"MACROS", "Set keyboard macros Alt-1 to Alt-9", "ENVIRN/MACROS"},
      {"ERASE", "Erase the picture and start with a clean slate", "ENVIRN/ERASE"},
     }},
    {"ENVIRN/CONFIG",
     {
      {"VIRT", "Virtual Page width and Page dataset", "ENVIRN/CONFIG/VIRT"},
      {"TALK", "Set that talking noise on or off", "ENVIRN/CONFIG/TALK"},
      {"SCREEN", "Change the screen mode", "ENVIRN/CONFIG/SCREEN"},
      {"PRINTER", "Change printer defaults", "ENVIRN/CONFIG/PRINTER"},
      {"KEEP", "Save the configuration", kLeaf},
      {"DISPLAY", "Display the current configuration", kLeaf},
      {"BLIP", "Turn BLIP/BLOP sound off and on", "ENVIRN/CONFIG/BLIP"},
     }},
    {"ENVIRN/CONFIG/VIRT",
     {
      {"1024", "1024 pels width (good for Mac pictures, etc)", kLeaf},
      {"2048", "2048 pels wide. 6-3/4 inches at 300 dpi", kLeaf},
      {"4096", "4096 pels wide. 13 inches at 300 dpi", kLeaf},
      {"8192", "8196 pels wide. 27 inches at 300 dpi", kLeaf},
      {"EMS", "Allocate EMS memory for virtual paging", "ENVIRN/CONFIG/VIRT/EMS"},
      {"DISPLAY", "Display memory allocation", kLeaf},
     }},
    {"ENVIRN/CONFIG/VIRT/EMS",
     {
      {"ALL", "Automatically Allocate all Available EMS", kLeaf},
      {"128", "Allocate 128K of EMS memory for paging", kLeaf},
      {"256", "Allocate 256K of EMS memory for paging", kLeaf},
      {"512", "Allocate 512K of EMS memory for paging", kLeaf},
      {"MEG", "Allocate 1 Meg of EMS memory for paging", kLeaf},
      {"B-1.5M", "Allocate 1.5 Megs of EMS memory for paging", kLeaf},
      {"C-2M", "Allocate 2 Megs of EMS memory for paging", kLeaf},
      {"C-3M", "Allocate 3 Megs of EMS memory for paging", kLeaf},
      {"D-4M", "Allocate 4 Megs of EMS memory for paging", kLeaf},
      {"UNALLOC", "Deallocate all EMS memory", kLeaf},
     }},
    {"ENVIRN/CONFIG/TALK",
     {
      {"YES", "Set that infernal talking noise OFF!", kLeaf},
      {"NO", "Set the talker back on", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN",
     {
      {"IBM", "IBM standard modes for CGA, EGA and VGA", "ENVIRN/CONFIG/SCREEN/IBM"},
      {"AT&T", "AT&T 6300 graphics 640*400", kLeaf},
      {"HERC", "Hecules 720*348 monochrome graphics", kLeaf},
      {"1280", "AMDEK and WYSE 1280 modes", "ENVIRN/CONFIG/SCREEN/1280"},
      {"PARADSE", "PARADISE EGA480 modes", "ENVIRN/CONFIG/SCREEN/PARADSE"},
      {"TSENG", "Tseng Labs EGA cards", "ENVIRN/CONFIG/SCREEN/TSENG"},
      {"STB", "STB Monochrome graphics card", "ENVIRN/CONFIG/SCREEN/STB"},
      {"NEC", "NEC EGA card", "ENVIRN/CONFIG/SCREEN/NEC"},
      {"COMPAQ", "COMPAQ system 3 graphics", kLeaf},
      {"OTHERS", "Several other board specific modes", "ENVIRN/CONFIG/SCREEN/OTHERS"},
     }},
    {"ENVIRN/CONFIG/SCREEN/IBM",
     {
      {"CGA", "Color graphics adapter standard modes", "ENVIRN/CONFIG/SCREEN/IBM/CGA"},
      {"EGA", "EGA monochrome and color modes", "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
      {"VGA", "PS/2 modes 11h and 12h", "ENVIRN/CONFIG/SCREEN/IBM/VGA"},
      {"PLANES", "COLOR Planes for EGA and VGA", "ENVIRN/CONFIG/SCREEN/IBM/PLANES"},
     }},
    {"ENVIRN/CONFIG/SCREEN/IBM/CGA",
     {
      {"COLOR", "Color graphics 320X200, four color", kLeaf},
      {"MONO", "Black and White 640X200", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/IBM/EGA",
     {
      {"MONO", "EGA Hi Res Two Color Monochrome mode 0fh", kLeaf},
      {"COLOR", "EGA Hi Res 16 color mode 10h", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/IBM/VGA",
     {
      {"MCGA", "MCGA PS/2 monochrome 640*400 mode 11h", kLeaf},
      {"640*480", "VGA PS/2 256 color (single plane 640*400)", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/IBM/PLANES",
     {
      {"1", "One color Plane (black and white)", kLeaf},
      {"4", "Four color Planes - 16 colors", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/1280",
     {
      {"640", "1280 - AMDEK or WYSE 1280, 1280x800 high resolution mode", kLeaf},
      {"1280", "640 - AMDEK or WYSE 1280 black and white 640x400 mode", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/PARADSE",
     {
      {"EGA", "EGA monochrome and color modes", "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
      {"640*480", "Multisynch monitor  640*480", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/TSENG",
     {
      {"EGA", "EGA monochrome and color modes", "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
      {"640*480", "Enhanced 640*480 mode", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/STB",
     {
      {"HERC", "Hecules 720*348 monochrome graphics", kLeaf},
      {"1020*600", "STB enhanced monochrome 720 by 352", kNoHandler},
     }},
    {"ENVIRN/CONFIG/SCREEN/NEC",
     {
      {"EGA", "EGA monochrome and color modes", "ENVIRN/CONFIG/SCREEN/IBM/EGA"},
      {"640*480", "Enhanced 640*480 mode", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/OTHERS",
     {
      {"ATI VIP", "ATI VIP 800 * 560 16 color mode", kLeaf},
      {"GENOA", "Genoa SP VGA hi res 16 color modes", "ENVIRN/CONFIG/SCREEN/OTHERS/GENOA"},
      {"MICRO-D", "Genius model 403 728 by 1008", kLeaf},
     }},
    {"ENVIRN/CONFIG/SCREEN/OTHERS/GENOA",
     {
      {"640*480", "Genoa SP VGA 640 by 480", kLeaf},
      {"512*512", "Genoa SP VGA 512 by 512", kLeaf},
      {"720*512", "Genoa SP VGA 720 by 512", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER",
     {
      {"MODEL", "Change the default printer type", "ENVIRN/CONFIG/PRINTER/MODEL"},
      {"PORT", "Select from LPT1-3 or COM1-3", "ENVIRN/CONFIG/PRINTER/PORT"},
      {"DENSITY", "Select graphics density. (Selects closest for your printer)", "ENVIRN/CONFIG/PRINTER/DENSITY"},
      {"ORIENT", "Select orientation. (HP LaserJet, only)", "ENVIRN/CONFIG/PRINTER/ORIENT"},
      {"NEGATE", "Select negative or positive printing", "ENVIRN/CONFIG/PRINTER/NEGATE"},
      {"STRIKES", "Switch from draft to dark printing (dot matrix)", "ENVIRN/CONFIG/PRINTER/STRIKES"},
     }},
    {"ENVIRN/CONFIG/PRINTER/MODEL",
     {
      {"DOT", "Dot matrix printers", "ENVIRN/CONFIG/PRINTER/MODEL/DOT"},
      {"LASER", "Laser Printers", "ENVIRN/CONFIG/PRINTER/MODEL/LASER"},
     }},
    {"ENVIRN/CONFIG/PRINTER/MODEL/DOT",
     {
      {"BJ80", "Canon Bubble Jet 80 (or IBM graphics printer)", kLeaf},
      {"ESC K", "Printers using ESC-K,L or Z sequences", kLeaf},
      {"8510", "C.ITOH 8510 or NCR 6411-8510", kLeaf},
      {"TOSHIBA", "Toshiba P321", kLeaf},
      {"GEMINI", "GEMINI 10x or 15x", kLeaf},
      {"OKI", "OKIDATA ML92 or 93", kLeaf},
      {"CENTRX", "CENTONIX 354 and compatible printers", kLeaf},
      {"PROPRT", "IBM Proprinter", kLeaf},
      {"NEC", "NEC Pinwriter P6/P7 24 pin graphics", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/MODEL/LASER",
     {
      {"HPLJ", "Hewlett Packard Laser Jet", kLeaf},
      {"RICOH", "Ricoh LP4080R", kLeaf},
      {"CANONLB", "Canon LaserBeam LBP-8A2 Printer", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/PORT",
     {
      {"LPT", "Set printer to LPT1 to LPT3", "ENVIRN/CONFIG/PRINTER/PORT/LPT"},
      {"COM", "Set printer to COM1 to COM3", "ENVIRN/CONFIG/PRINTER/PORT/COM"},
     }},
    {"ENVIRN/CONFIG/PRINTER/PORT/LPT",
     {
      {"1", "All output will go to LPT1:", kLeaf},
      {"2", "All output will go to LPT2:", kLeaf},
      {"3", "All output will go to LPT3:", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/PORT/COM",
     {
      {"BAUD", "Set printer Baud rate", "ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD"},
      {"PARITY", "Set printer Parity", "ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY"},
      {"INIT", "Initialize printer port to correct Baud and Parity", kLeaf},
      {"1", "All output will go to COM1:", kLeaf},
      {"2", "All output will go to COM2:", kLeaf},
      {"3", "All output will go to COM3:", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/PORT/COM/BAUD",
     {
      {"1200", "Set rate to 1200 baud", kLeaf},
      {"2400", "Set rate to 2400 baud", kLeaf},
      {"4800", "Set rate to 4800 baud", kLeaf},
      {"9600", "Set rate to 9600 baud", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/PORT/COM/PARITY",
     {
      {"N,8,1", "Set parity to NONE with 8 data bits and one stop bit", kLeaf},
      {"E,7,1", "Set parity to EVEN with 7 data bits and one stop bit", kLeaf},
      {"I,7,1", "Set parity to IGNORE with 7 data bits and one stop bit", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/DENSITY",
     {
      {"1", "Low density", kLeaf},
      {"2", "Medium density", kLeaf},
      {"3", "High density", kLeaf},
      {"4", "Highest density.", kLeaf},
      {"5", "Epson FX CRT mode. (Not LJ or BJ80 compatible)", kLeaf},
      {"6", "EPSON FX 1 to 1 plotter mode (Not LJ or BJ80 compatible)", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/ORIENT",
     {
      {"PORTR", "Portrait. (default)", kLeaf},
      {"LAND", "Landscape Mode. (Sideways printing)", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/NEGATE",
     {
      {"NEGATE", "Print output as negative image (default)", kLeaf},
      {"POSIT", "Print positive output (opposite of screen)", kLeaf},
     }},
    {"ENVIRN/CONFIG/PRINTER/STRIKES",
     {
      {"ONE", "Draft, one pass of the print head", kLeaf},
      {"TWO", "Darker, two passes of the print head", kLeaf},
     }},
    {"ENVIRN/CONFIG/BLIP",
     {
      {"ON", "Turn ON the blip/blop", kLeaf},
      {"QUIET", "Silence is golden", kLeaf},
     }},
    {"ENVIRN/BREAK",
     {
      {"0", "Turn off breakpoint", kLeaf},
      {"1", "1 - Initial screen mode setup", kLeaf},
      {"2", "2 - Start of Menu tree", kLeaf},
      {"3", "3 - Start of Module execution from tree", kLeaf},
      {"4", "4 - Enter file header check", kLeaf},
      {"5", "5 - Enter file body decompress", kLeaf},
      {"6", "6 - Enter file header write", kLeaf},
      {"7", "7 - Enter file body compress", kLeaf},
      {"8", "8 - Enter print file GO", kLeaf},
      {"9", "9 - Various (let me suprise you)", kLeaf},
     }},
    {"ENVIRN/MACROS",
     {
      {"1", "Enter Keyboard string started by pressing Alt-1", kLeaf},
      {"2", "Enter Keyboard string started by pressing Alt-2", kLeaf},
      {"3", "Enter Keyboard string started by pressing Alt-3", kLeaf},
      {"4", "Enter Keyboard string started by pressing Alt-4", kLeaf},
      {"5", "Enter Keyboard string started by pressing Alt-5", kLeaf},
      {"6", "Enter Keyboard string started by pressing Alt-6", kLeaf},
      {"7", "Enter Keyboard string started by pressing Alt-7", kLeaf},
      {"8", "Enter Keyboard string started by pressing Alt-8", kLeaf},
      {"9", "Enter Keyboard string started by pressing Alt-9", kLeaf},
     }},
    {"ENVIRN/ERASE",
     {
      {"NO", "No, don't erase the picture", kLeaf},
      {"YES", "Yes, Erase the whole picture", kLeaf},
     }},
    {"PRINT",
     {
      {"PRINTER", "Print to a printer", kLeaf},
      {"FILE", "Print to a disk file", kLeaf},
      {"CAPCard", "Print to a LaserMaster Corp. CAPCard", "PRINT/CAPCard"},
     }},
    {"PRINT/CAPCard",
     {
      {"RANGE", "Specify a range", kLeaf},
      {"LOCATE", "Locate the starting postion for Scan/Print", kLeaf},
      {"GO", "Start printing after setting range and start", kLeaf},
      {"PAGE", "Issue a Page eject to printer", kLeaf},
     }},
    {"IMAGE",
     {
      {"FIXED", "Alter part of the picture, special effects", "IMAGE/FIXED"},
      {"ROTATE", "Rotate the around a diagonal Axis", kLeaf},
      {"COPY", "Copy from one part of picture to another", kLeaf},
      {"DOUBLE", "Expand the picture ", "IMAGE/DOUBLE"},
      {"HALVE", "Shrink the picture by a factor of 1/2", "IMAGE/HALVE"},
      {"TILT", "Skew the image", "IMAGE/TILT"},
      {"OVERLAY", "Overlay a range on top of another without erasing old image", kLeaf},
      {"INLAY", "Inlay a range into another (exclusive or)", kLeaf},
      {"ZOOM", "Edit Fat Bits", kLeaf},
      {"SCALE", "Scale an image larger or smaller", kLeaf},
     }},
    {"IMAGE/FIXED",
     {
      {"DELETE", "Delete portions of picture", kLeaf},
      {"MIRROR", "Make a mirror image of the picture", kLeaf},
      {"NEGATE", "Make a negative image of the picture", kLeaf},
      {"BLANK", "Blank out a portion of the picture", kLeaf},
      {"FLIP", "Flip the picture upside down", kLeaf},
      {"EDGE", "Eliminate all but boundary or edges of picture", kLeaf},
      {"ANALYZE", "Pixel analysis to enhance picture", "IMAGE/FIXED/ANALYZE"},
      {"XORL", "Line by line eliminates all but new information", kLeaf},
     }},
    {"IMAGE/FIXED/ANALYZE",
     {
      {"CONTRST", "Emphasis Contrast, eliminate dots and thin lines", kLeaf},
      {"GRAY", "2 bit gray scale smoothing", kLeaf},
      {"SMOOTH", "Rolling average smoothing (blurs the picture)", kLeaf},
      {"WASH", "Eliminate single dots (cleans up noise)", kLeaf},
      {"UNSTEP", "Smooths some stepped diagonal edges", kLeaf},
     }},
    {"IMAGE/DOUBLE",
     {
      {"BOTH", "Expand image equally in all directions (double its size)", kLeaf},
      {"HORIZ", "Expand image on the Horizontal Axis (make image fat)", kLeaf},
      {"VERTICAL", "Expand image on the Vertical Axis (make image tall)", kLeaf},
     }},
    {"IMAGE/HALVE",
     {
      {"BOTH", "Shrink image equally in all directions (make it smaller)", kLeaf},
      {"HORIZ", "Shrink image on the Horizontal Axis (make image narrow)", kLeaf},
      {"VERTICAL", "Shrink image on the Vertical Axis (make image short)", kLeaf},
     }},
    {"IMAGE/TILT",
     {
      {"LEFT", "Skew the image to the left", kLeaf},
      {"RIGHT", "Skew the image to the right", kLeaf},
      {"ANGLE", "Change the rate of tilt", "IMAGE/TILT/ANGLE"},
     }},
    {"IMAGE/TILT/ANGLE",
     {
      {"1", "Skew 1 vertical dot per horizonatal dot", kLeaf},
      {"2", "Skew 2 vertical dots for 1 horizontal dot", kLeaf},
      {"HALF", "Skew 1 vertical dot for 2 horizontal dots", kLeaf},
     }},
    {"DRAW",
     {
      {"LINE", "Draw a line", kLeaf},
      {"ELLIPSE", "Draw a circles and circle-like shapes", kLeaf},
      {"BOX", "Draw a squares and rectangles", kLeaf},
      {"FILL", "Fill an area with a color", kNoHandler},
      {"POINT", "Etch-a-sketch", kNoHandler},
      {"TEXT", "Enter text on screen, Select active font", "DRAW/TEXT"},
      {"SHADE", "Change drawing color or fill pattern", "DRAW/SHADE"},
      {"WIDTH", "Change the thickness of lines", "DRAW/WIDTH"},
      {"APPLY", "Overlay, Inlay or Merge Lines and patterns", "DRAW/APPLY"},
     }},
    {"DRAW/TEXT",
     {
      {"TYPE", "Enter text", kLeaf},
      {"FONT", "Select font", "DRAW/TEXT/FONT"},
      {"SCALE", "Choose a font vertical scale", "DRAW/TEXT/SCALE"},
      {"COLOR", "Select font color attributes", "DRAW/TEXT/COLOR"},
     }},
    {"DRAW/TEXT/FONT",
     {
      {"0", "Select Font 0 as active font", kLeaf},
      {"1", "Select Font 1 as active font", kLeaf},
      {"2", "Select Font 2 as active font", kLeaf},
      {"3", "Select Font 3 as active font", kLeaf},
      {"4", "Select Font 4 as active font", kLeaf},
     }},
    {"DRAW/TEXT/SCALE",
     {
      {"HALF", "Select 1/2 size font", kLeaf},
      {"1", "Select normal size font", kLeaf},
      {"2", "Select double sized font", kLeaf},
      {"4", "Select qaudruple sized font", kLeaf},
     }},
    {"DRAW/TEXT/COLOR",
     {
      {"B on W", "Black background and white letters", kLeaf},
      {"W on B", "White background and black letters", kLeaf},
      {"1-OR", "OR a black background white letters", kLeaf},
      {"2-OR", "OR a white background to black background", kLeaf},
      {"3-AND", "AND a black background white letters", kLeaf},
      {"4-AND", "AND a white background to black background", kLeaf},
      {"5-XOR", "XOR a black background white letters", kLeaf},
      {"6-XOR", "XOR a white background to black background", kLeaf},
     }},
    {"DRAW/SHADE",
     {
      {"WHITE", "White", kLeaf},
      {"BLACK", "Black", kLeaf},
      {"GRAY", "Gray", kLeaf},
      {"HORIZ", "Horizontal lines", kLeaf},
      {"VERT", "Vertical lines", kLeaf},
      {"DIAG ST", "Diagonal Stipes", kLeaf},
      {"SM CHKS", "Small Checkerboard", kLeaf},
      {"CHECK", "Large Checks", kLeaf},
      {"WALL", "Bricklayers common bond", kLeaf},
      {"MORE", "More strange line and fill patterns", "DRAW/SHADE/MORE"},
     }},
    {"DRAW/SHADE/MORE",
     {
      {"X-HEX", "Honeycomb", kLeaf},
      {"DOLLAR", "Dollar Signs", kLeaf},
      {"HAPPY", "Happy Faces", kLeaf},
      {"EYE", "Eyeballs (Paranoids only, I mean you)", kLeaf},
      {"VELDRA", "Radiating lines", kLeaf},
      {"CONFET", "Confetti, Random dots", kLeaf},
      {"BONE", "Fish Bone pattern", kLeaf},
      {"INSECT", "Crawling Bug (the symbol of Veldra)", kLeaf},
      {"FUTURE", "Experimenting... Send me ideas", kLeaf},
     }},
    {"DRAW/WIDTH",
     {
      {"1", "1 pel wide", kLeaf},
      {"2", "2 pels wide", kLeaf},
      {"3", "3 pels wide", kLeaf},
      {"4", "4 pels wide", kLeaf},
      {"5", "5 pels wide", kLeaf},
      {"6", "6 pels wide", kLeaf},
      {"7", "7 pels wide", kLeaf},
      {"8", "8 pels wide", kLeaf},
     }},
    {"DRAW/APPLY",
     {
      {"PUNCH", "Lay in the Dot no matter what", kLeaf},
      {"XOR", "Exclusive or the dot with the background (INLAY)", kLeaf},
      {"OR", "Merge the line in with the background", kLeaf},
      {"NEG PU", "Negative punch, blacks are are white and vice-versa", kLeaf},
      {"A-NEGX", "Negative, Exclusive or the dot with the background (INLAY)", kLeaf},
      {"B-NEGO", "Negative, Merge the line in with the background", kLeaf},
     }},
    {"SCAN",
     {
      {"IX-12", "Read image data from CANON Image Scanner IX-12", "SCAN/IX-12"},
      {"JLASER", "Read, Write image data through JLASER (old ver)", "SCAN/JLASER"},
      {"PRINCTN", "Read image through a Princeton Graphics Scanner", "SCAN/PRINCTN"},
      {"NEWJL", "Read, Write image data through JLASER (New ver)", "SCAN/NEWJL"},
     }},
    {"SCAN/IX-12",
     {
      {"RANGE", "Specify a range", kLeaf},
      {"LOCATE", "Locate the starting postion for Scan/Print", kLeaf},
      {"DEFAULT", "Set Resolution, Mode, Density, Etc for Scanning", "SCAN/IX-12/DEFAULT"},
      {"SCAN", "Start the scan!", kLeaf},
      {"INSTRUCT", "Special scanning/printing instructions", kLeaf},
     }},
    {"SCAN/IX-12/DEFAULT",
     {
      {"HREDUC", "Change the horizontal reduction", "SCAN/IX-12/DEFAULT/HREDUC"},
      {"RESOL", "Change scan resolution 75DPI - 300DPI", "SCAN/IX-12/DEFAULT/RESOL"},
      {"MODE", "Scan mode (massage the dots)", "SCAN/IX-12/DEFAULT/MODE"},
      {"DENSITY", "Darken or lighten - Adjust for dark or light pictures", "SCAN/IX-12/DEFAULT/DENSITY"},
      {"NEGATE", "Make the picture negative", "SCAN/IX-12/DEFAULT/NEGATE"},
     }},
    {"SCAN/IX-12/DEFAULT/HREDUC",
     {
      {"NONE", "No horizontal reduction", kLeaf},
      {"HALF", "1/2 horizontal reduction", kLeaf},
      {"QUARTER", "1/4 horizontal reduction", kLeaf},
     }},
    {"SCAN/IX-12/DEFAULT/RESOL",
     {
      {"75DPI", "75  dots per inch", kLeaf},
      {"150DPI", "150 dots per inch", kLeaf},
      {"200DPI", "200 dots per inch", kLeaf},
      {"300DPI", "300 dots per inch", kLeaf},
     }},
    {"SCAN/IX-12/DEFAULT/MODE",
     {
      {"NORMAL", "Normal 2 gradation input mode", kLeaf},
      {"2-OR", "2 value OR (not at 300 DPI)", kLeaf},
      {"DITHER", "DITHER. (simulate gray scaling)", kLeaf},
     }},
    {"SCAN/IX-12/DEFAULT/DENSITY",
     {
      {"STANDRD", "Standard density", kLeaf},
      {"DARK", "DARK compensate for dark pictures", kLeaf},
      {"LIGHT", "LIGHT compensates for light pictures", kLeaf},
     }},
    {"SCAN/IX-12/DEFAULT/NEGATE",
     {
      {"POSIT", "Standard, white is white - black is black", kLeaf},
      {"NEGATE", "Negative, white is black and black is white.", kLeaf},
     }},
    {"SCAN/JLASER",
     {
      {"RANGE", "Specify a range", kLeaf},
      {"LOCATE", "Locate the starting postion for Scan/Print", kLeaf},
      {"DEFAULT", "Set Resolution, Mode, Density, Etc for Scanning", "SCAN/IX-12/DEFAULT"},
      {"SCAN", "Scan from scanner attached to JLASER", kLeaf},
      {"PRINT", "Print to Print Engine attached to JLASER", kLeaf},
      {"COPY", "Turn Scanner + Printer into expensive Copier", kLeaf},
      {"INSTRUC", "Special scanning/printing instructions", kLeaf},
     }},
    {"SCAN/PRINCTN",
     {
      {"RANGE", "Specify a range", kLeaf},
      {"LOCATE", "Locate the starting postion for Scan/Print", kLeaf},
      {"DEFAULT", "Set Resolution, Mode, Density, Etc for Scanning", "SCAN/IX-12/DEFAULT"},
      {"SCAN", "Start the scan!", kLeaf},
      {"INSTRUCT", "Special scanning/printing instructions", kLeaf},
     }},
    {"SCAN/NEWJL",
     {
      {"RANGE", "Specify a range", kLeaf},
      {"LOCATE", "Locate the starting postion for Scan/Print", kLeaf},
      {"DEFAULT", "Set Resolution, Mode, Density, Etc for JLASER", "SCAN/NEWJL/DEFAULT"},
      {"SCAN", "Scan from scanner attached to JLASER", kLeaf},
      {"PRINT", "Print to Print Engine attached to JLASER", kLeaf},
      {"COPY", "Turn Scanner + Printer into expensive Copier", kLeaf},
      {"INSTRUC", "Special scanning/printing instructions", kLeaf},
     }},
    {"SCAN/NEWJL/DEFAULT",
     {
      {"RESOL", "Change scan resolution 300DPI - 1200DPI", "SCAN/NEWJL/DEFAULT/RESOL"},
      {"MODE", "Set Dithering Mode for JLASER", "SCAN/NEWJL/DEFAULT/MODE"},
      {"DENSITY", "Darken or lighten - Adjust for dark or light pictures", "SCAN/IX-12/DEFAULT/DENSITY"},
      {"TRAY", "Set Manual feed, upper or lower paper tray", "SCAN/NEWJL/DEFAULT/TRAY"},
      {"ORIG", "Set number of original copies (printer)", "SCAN/NEWJL/DEFAULT/ORIG"},
      {"PAPER", "Set paper size up to 13 x 21.5 inches", "SCAN/NEWJL/DEFAULT/PAPER"},
      {"SHOW", "Display JLASER current settings", kLeaf},
      {"NEGATE", "Make the picture negative", "SCAN/IX-12/DEFAULT/NEGATE"},
     }},
    {"SCAN/NEWJL/DEFAULT/RESOL",
     {
      {"300x300", "Change resolution to 300x300 DPI", kLeaf},
      {"600x300", "Change resolution to 600x300 DPI", kLeaf},
      {"A600DPI", "Change resolution to 600x600 DPI", kLeaf},
      {"B12Cx6C", "Change resolution to 1200x600 DPI", kLeaf},
      {"1200DPI", "Change resolution to 1200x1200 DPI", kLeaf},
      {"SHARP", "Change resolution to 300x300 DPI, Sharp Color Printer", kLeaf},
     }},
    {"SCAN/NEWJL/DEFAULT/MODE",
     {
      {"NORMAL", "Normal 2 gradation input mode", kLeaf},
      {"2-OR", "2 value OR (not at 300 DPI)", kLeaf},
      {"BAYER", "Bayer DITHER.", kLeaf},
      {"FATTING", "Fatting DITHER.", kLeaf},
     }},
    {"SCAN/NEWJL/DEFAULT/TRAY",
     {
      {"MANUAL", "Set Manual feed", kLeaf},
      {"UPPER", "Set Upper Paper tray", kLeaf},
      {"BOTTOM", "Set Lower Paper tray", kLeaf},
     }},
    {"SCAN/NEWJL/DEFAULT/ORIG",
     {
      {"1", "Print 1 original copy", kLeaf},
      {"2", "Print 2 original copies", kLeaf},
      {"3", "Print 3 original copies", kLeaf},
      {"4", "Print 4 original copies", kLeaf},
      {"5", "Print 5 original copies", kLeaf},
      {"TEN", "Print 10 original copies", kLeaf},
     }},
    {"SCAN/NEWJL/DEFAULT/PAPER",
     {
      {"LETTER", "8-1/2 by 11 letter size", kLeaf},
      {"G-LEGAL", "8-1/2 by 14 legal size", kLeaf},
      {"TABLOID", "10 by 15 tabloid size", kLeaf},
      {"NEWSLET", "13 by 21-1/2 Newspaper size", kLeaf},
     }},
    {"QUIT",
     {
      {"NO", "No, do not exit at this time", kLeaf},
      {"YES", "Yes, Exit VELDRA", kLeaf},
     }},
};

// Owns every node; nothing changes after the constructor, so the pointers it hands out stay valid
// while the Tree lives.
class Tree {
  // A menu as the constructor works on it: like MenuTable, but with a std::string path and a
  // vector, so the MERGE and INFO copies can get new paths and lose rows.
  struct Menu {
    // Already rewritten to begin with FILE/MERGE or FILE/INFO for a copy.
    std::string path;
    // Rows by value; their pointers still lead to the literals in kMenus.
    std::vector<ItemRow> items;
  };

 public:
  // Three steps in this order: gather the table's menus, add the copies, then make nodes and fill
  // them. The copies must exist before nodes are made, or rows leading into them would find no
  // node.
  Tree() {
    // MERGE and INFO offer what READ offers, as nodes of their own; MERGE
    // cannot load fonts.
    std::vector<Menu> menus;
    // The table's own menus come first in table order, and all copies follow them.
    for (const MenuTable& table : kMenus) menus.push_back({table.path, {table.items.begin(), table.items.end()}});
    // For each branch the loop walks the whole table again and copies every menu whose path begins
    // with FILE/READ.
    for (const char* branch : {"FILE/MERGE", "FILE/INFO"}) {
      // Only the MERGE copy loses the fonts menu; INFO copies the whole READ branch.
      const bool merge = std::string(branch) == "FILE/MERGE";
      for (const MenuTable& table : kMenus) {
        const std::string path = table.path;
        // rfind at position 0 tests for a prefix: "FILE" and "FILE/SAVE" are skipped, while
        // "FILE/READ", "FILE/READ/LANG" and deeper pass. For MERGE the FONTS menu and anything
        // under it are skipped too, as the FONTS row that would lead there is dropped below.
        if (path.rfind("FILE/READ", 0) != 0 || (merge && path.rfind("FILE/READ/FONTS", 0) == 0)) continue;
        // substr(9) drops the nine characters of "FILE/READ": "FILE/READ" becomes "FILE/MERGE",
        // and "FILE/READ/MORE/MORE" becomes "FILE/INFO/MORE/MORE".
        Menu copy{branch + path.substr(9), {}};
        for (const ItemRow& item : table.items) {
          // Only the top READ menu has a FONTS row to drop. The other copied rows keep their
          // FILE/READ targets, which are rewritten when links are made.
          if (merge && path == "FILE/READ" && std::string(item.label) == "FONTS") continue;
          // Rows are copied unchanged, so the copies' leaves show READ's descriptions.
          copy.items.push_back(item);
        }
        menus.push_back(std::move(copy));
      }
    }
    // Every node exists before any is filled, so the root's FILE row can link to a menu listed
    // after it. Two menus with one path would share the node made last, and the next loop would
    // fill it with both sets of rows.
    for (const Menu& table : menus) m_menus[table.path] = std::make_unique<MenuNode>();
    // Second pass, in menus order; that order also decides which row sets a shared submenu's
    // description.
    for (const Menu& table : menus) {
      // m_menus holds only menus, so each node filled here is a menu; leaves are made below.
      MenuNode& menu = *m_menus[table.path];
      menu.id = table.path;
      // The branch is the path up to the first '/' at index 5 or later, or the whole path if there
      // is none: "FILE/MERGE/LANG" gives "FILE/MERGE", "FILE/INFO" gives itself, "ENVIRN/CONFIG"
      // gives "ENVIRN", and the root gives "".
      const std::string branch = table.path.substr(0, table.path.find('/', 5));
      // Rows are taken in order, so children[i] matches the i-th 8-character slot of labels.
      for (const ItemRow& item : table.items) {
        std::string label = item.label;
        // The last label is not padded, so a bar of n items is 8*(n-1) characters plus the last
        // label: QUIT's bar "NO      YES" is 11 long, and label(1) gets "YES" from the shorter
        // tail.
        if (&item != &table.items.back()) label.resize(8, ' ');
        menu.labels += label;
        // kLeaf and kNoHandler both fail this test and become leaves; any other target is a menu
        // path.
        if (item.leads_to && *item.leads_to) {
          std::string target = item.leads_to;
          // Inside the MERGE and INFO copies, submenus are their own copies.
          if (target.rfind("FILE/READ/", 0) == 0 && (branch == "FILE/MERGE" || branch == "FILE/INFO"))
            target = branch + target.substr(9);
          // at() throws std::out_of_range if the target names no menu, which ends the constructor.
          // A submenu reached by several rows, such as ENVIRN/CONFIG/SCREEN/IBM/EGA from IBM,
          // PARADSE, TSENG and NEC, is this one node each time.
          MenuNode* submenu = m_menus.at(target).get();
          // Every item that leads to a shared submenu describes it alike.
          if (submenu->description.empty()) submenu->description = item.description;
          // The description comes from the first row in menus order that reaches the node:
          // DRAW/TEXT takes the root TYPE row's text, and FILE/MERGE/LANG takes the copied LANG
          // row's. No row leads to the root, so its description stays empty.
          menu.children.push_back(submenu);
          continue;
        }
        // Leaves are never shared: a row in a copied menu gets its own leaf, and so its own id for
        // a handler.
        auto leaf = std::make_unique<MenuNode>();
        // Ids join the menu path and the trimmed label: TALK's YES row becomes
        // "ENVIRN/CONFIG/TALK/YES", the VLZ row copied under MERGE becomes "FILE/MERGE/VLZ", and
        // an inner space stays, as in "ENVIRN/CONFIG/PRINTER/MODEL/DOT/ESC K". A leaf of the root
        // menu would take its label untrimmed.
        leaf->id = menu.id.empty() ? std::string(item.label) : menu.id + "/" + trim(item.label);
        leaf->description = item.description;
        // Only kLeaf rows are installed; a kNoHandler row such as DRAW's FILL gets installed
        // false.
        leaf->installed = item.leads_to == kLeaf;
        menu.children.push_back(leaf.get());
        // m_leaves owns the leaf while the menu keeps the raw pointer, which stays valid because
        // moving the unique_ptr does not move the node.
        m_leaves.push_back(std::move(leaf));
      }
    }
  }

  // Only menus can be found, as leaves are not in m_menus; an unknown path gives nullptr.
  const MenuNode* find(std::string_view path) const {
    // The map's default comparator is not transparent, so find needs a std::string key built from
    // the view.
    const auto it = m_menus.find(std::string(path));
    return it == m_menus.end() ? nullptr : it->second.get();
  }

 private:
  // Drops trailing spaces and \x1A characters: "MORE\x1A" becomes "MORE", "ESC K" keeps its inner
  // space, and a label of only such characters becomes empty.
  static std::string trim(const char* label) {
    std::string s = label;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\x1A')) s.pop_back();
    return s;
  }

  // Ordered by path; it owns every menu node, and the nodes stay where they are when the map
  // grows.
  std::map<std::string, std::unique_ptr<MenuNode>> m_menus;
  // Owns the leaves, which no map indexes.
  std::vector<std::unique_ptr<MenuNode>> m_leaves;
};

// The Tree is built on the first call only. Function-local static initialization is thread-safe,
// and if the constructor throws, it is tried again on the next call.
const Tree& tree() {
  static const Tree instance;
  return instance;
}

}  // namespace

// The root's path "" heads kMenus, so find gives a node here.
const MenuNode& root_menu() { return *tree().find(""); }
// The same lookup as Tree::find, so a leaf's path gives nullptr.
const MenuNode* find_menu(std::string_view path) { return tree().find(path); }

// Lists every node reachable from the root exactly once, menus and leaves alike, in depth-first
// preorder.
std::vector<const MenuNode*> all_nodes() {
  std::vector<const MenuNode*> out;
  // Shared submenus hang under several parents, and seen keeps each in its first place: IBM/EGA is
  // listed under IBM and not again under PARADSE, TSENG or NEC.
  std::set<const MenuNode*> seen;
  std::vector<const MenuNode*> stack = {&root_menu()};
  while (!stack.empty()) {
    const MenuNode* node = stack.back();
    stack.pop_back();
    // Null children are skipped, and insert's second is false for a node already listed.
    if (!node || !seen.insert(node).second) continue;
    out.push_back(node);
    // Pushing in reverse puts the first child on top, so children come out in bar order.
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace veldra::ui
