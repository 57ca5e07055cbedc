// Letter-to-sound rules of the reciter and its character classes.
//
// Where the rules come from: English spelling-to-sound correspondences written down from the
// standard pronunciations of common words (ARPAbet-style, as a pronunciation dictionary gives
// them): whole-word rules for frequent irregular words first, then spelling patterns from the most
// to the least specific, and one catch-all per letter. Stress digits mark the usual stressed
// syllable where a pattern decides it. Each rule is "prefix(match)suffix=replacement"; in prefix and
// suffix: blank a non-letter, # a vowel letter, . a voiced consonant letter, & a sibilant, @ one of
// D J L N R S T Z, ^ a consonant, + E I or Y, : any run of consonants, % (suffix) E, ER, ES, ED, ELY,
// EFUL or ING.
#include "app/entities/speech/sam_tables.h"

namespace sam {

namespace {

// Holds the data text_to_phonemes works from: class bits for each character and nullptr-ended rule
// lists for letters, punctuation and digits. Rules are tried from the top and the first fit wins,
// so a narrow pattern must stand above a wider one that also fits. Matched letters are skipped and
// do not reach their own lists, though later prefixes can still see them. Each letter list must
// end with an unconditional rule, because a letter that no rule fits makes the conversion return
// 0. parse_phonemes gives a digit in a replacement to the phoneme before it as stress.
constexpr std::array<uint8_t, 96> make_classes() {
    std::array<uint8_t, 96> t{};
    auto add = [&](const char* chars, uint8_t bits) {
        // The bits are or-ed in because a character can stand in several strings: D collects the
        // letter, consonant, voiced and @ classes.
        for (const char* c = chars; *c; ++c) t[static_cast<uint8_t>(*c)] |= bits;
    };
    // The matchers compare a character of this class literally. With the apostrophe included,
    // DON'T counts as one word and a rule can spell out (ON'T).
    add("ABCDEFGHIJKLMNOPQRSTUVWXYZ'", kLetter);
    add("AEIOUY", kVowelLetter);
    // Y is left out because it counts as a vowel letter, so a run matched by : stops at a Y.
    add("BCDFGHJKLMNPQRSTVWXZ", kConsonantLetter);
    // Single letters only; match_prefix tests for the pairs CH and SH itself.
    add("CGJSXZ", kSibilantLetter);
    add("BDGJLMNRVWZ", kVoicedLetter);
    add("DJLNRSTZ", kAtLetter);
    // Round brackets are left out, since they delimit the match inside a rule. They keep class 0,
    // and text_to_phonemes turns them into blanks.
    add("!\"#$%&'*+,-./0123456789:;<=>?@^", kHasPunctRules);
    // Digits already have punctuation rules; this extra bit lets text_to_phonemes tell a decimal
    // point from a full stop.
    add("0123456789", kDigit);
    return t;
}

// In CAKE, "(A)^%" fits because K is a consonant and the E ends the word, giving EY. In BABY the Y
// is no % ending, so the search goes on to " :(A)^+ " and gives EY4. CAT fits neither and drops to
// the last rule, AE.
const char* const kRulesA[] = {" (A) =AX",
                               "(A) =AX",
                               " (ARE) =AAR",
                               " (AR)O=AXR",
                               "(AR)#=EH4R",
                               " ^(AS)#=EY4S",
                               "(A)WA=AX",
                               "(AW)=AO5",
                               " :(ANY)=EH4NIY",
                               " (ABOUT)=AXBAW4T",
                               " (AGAIN)=AXGEH4N",
                               " (ALSO)=AO4LSOW",
                               " (ALWAYS)=AO4LWEYZ",
                               " (ANOTHER)=AXNAH4DHER",
                               " (ALL)=AO4L",
                               " (AFTER)=AE4FTER",
                               " (ASK)=AE4SK",
                               " (ANSWER)=AE4NSER",
                               " (A)^#=AX",
                               "(A)^+#=EY5",
                               "#:(ALLY)=ULIY",
                               " (AL)#=UL",
                               "#:(AG)E=IHJ",
                               "(A)X=AE",
                               "(A)^%=EY",
                               "(A)^+:#=AE",
                               " :(A)^+ =EY4",
                               " (ARR)=AXR",
                               "(ARR)=AE4R",
                               " :(AR) =AA5R",
                               "(AR) =ER",
                               "(AR)=AA5R",
                               "(AIR)=EH4R",
                               "(AI)=EY4",
                               "(AY)=EY5",
                               "(AU)=AO4",
                               "#:(AL) =UL",
                               "#:(ALS) =ULZ",
                               "(ALK)=AO4K",
                               "(AL)^=AOL",
                               " :(ABLE)=EY4BUL",
                               "(ABLE)=AXBUL",
                               "(A)VO=EY4",
                               "(ANG)+=EY4NJ",
                               "(A)TION=EY4",
                               "(A)TE =EY4",
                               "(A)NGE=EY4",
                               "(ATH)ER=AE4DH",
                               "(ALF)=AE4F",
                               "(A)SK=AE4",
                               "(A)ST=AE",
                               "(A)=AE",
                               nullptr};

// "M(B) " silences the B of LAMB and must stand above the bare "(B)". "(BB)" takes both letters
// for one sound.
const char* const kRulesB[] = {" (B) =BIY4",    " (BE)^#=BIH",    "(BEING)=BIY4IHNX", " (BOTH) =BOW4TH",
                               " (BUS)#=BIH4Z", "(BREAK)=BREY5K", "(BUIL)=BIH4L",     " (BECAUSE)=BIHKAH4Z",
                               " (BEEN)=BIH4N", " (BOOK)=BUH4K",  "(BB)=B",           "M(B) =",
                               "(B)=B",         nullptr};

// CENT gets S from "(C)+" and CAT gets K from the last rule. In ACCENT the first C is followed by
// another C, so "(C)+" fails and "(CC)+" gives KS for the pair.
const char* const kRulesC[] = {" (C) =SIY4",     " (CH)^=K",      "^E(CH)=K",         "(CHA)R#=KEH5", "(CH)=CH",
                               " S(CI)#=SAY4",   "(CI)A=SH",      "(CI)O=SH",         "(CI)EN=SH",    "(CITY)=SIHTIY",
                               "(C)+=S",         "(CK)=K",        "(COM)=KAHM",       "(CUIT)=KIHT",  "(CREA)=KRIYEY",
                               " (COULD)=KUH4D", " (COME)=KAH4M", " (COLOR)=KAH4LER", "(CC)+=KS",     "(CC)=K",
                               "(C)=K",          nullptr};

// A final D after E is D when a voiced letter precedes the E, and otherwise T if a consonant does.
// JUMPED has P there, so it ends in T, and the whole word becomes JAH5MPT.
const char* const kRulesD[] = {
    " (D) =DIY4", " (DR.) =DAA4KTER", "#:(DED) =DIHD",           ".E(D) =D",         "#:^E(D) =T", " (DE)^#=DIH",
    " (DO) =DUW", " (DOES)=DAHZ",     "(DONE) =DAH5N",           "(DOING)=DUW4IHNX", " (DOW)=DAW", "#(DU)A=JUW",
    "(DGE)=J",    "(DG)=J",           " (DIFFERENT)=DIH4FRAXNT", "(DD)=D",           "(D)=D",      nullptr};

// A final E is silent if a vowel stands before the consonants to its left, as in CAKE. In ME the
// run reaches the word start instead, so " :(E) " gives IY.
const char* const kRulesE[] = {
    " (E) =IY4",       "#:(E) =",      "'^:(E) =",         " :(E) =IY",       "#(ED) =D",
    "#:(E)D =",        "(EV)ER=EH4V",  " (EVERY)=EH4VRIY", "#:(ERED) =ERD",   "(E)^%=IY4",
    "(ERI)#=IY4RIY",   "(ERI)=EH4RIH", "#:(ER)#=ER",       "(ERROR)=EH4ROHR", "(ERASE)=IHREY5S",
    "(ER)#=EHR",       "(ER)=ER",      " (EVEN)=IYVEHN",   "#:(EW)=UW",       "@(EW)=UW",
    "(EW)=YUW",        "(E)O=IY",      "#:&(ES) =IHZ",     "#:(E)S =",        "#:(ELY) =LIY",
    "#:(EMENT)=MEHNT", "(EFUL)=FUHL",  "(EE)=IY4",         "(EARN)=ER5N",     " (EAR)^=ER5",
    "(EAD)=EHD",       "#:(EA) =IYAX", "(EA)SU=EH5",       "(EAR)=IY4R",      "(EA)=IY5",
    "(EIGH)=EY4",      "(EI)=IY4",     " (EYE)=AY4",       "(EY)=IY",         "(EU)=YUW5",
    "(EQUAL)=IY4KWUL", "(EX)#=IHGZ",   " (EN)=IHN",        "(E)=EH",          nullptr};

// "(F)F=" drops the first F of a pair and leaves the sound to the second, so STIFF has one F.
const char* const kRulesF[] = {" (F) =EH4F",  "(FUL)=FUHL",    "(FRIEND)=FREH5ND", "(FATHER)=FAA4DHER",
                               " (FOR)=FOHR", " (FROM)=FRAHM", " (FOUR)=FOH4R",    "(F)F=",
                               "(F)=F",       nullptr};

const char* const kRulesG[] = {
    " (G) =JIY4",   "(GIV)=GIH5V", " (G)I^=G", "(GE)T=GEH5", "SU(GGES)=GJEH4S", "(GG)=G", " B#(G)=G", "(GREAT)=GREY4T",
    "(GON)E=GAO5N", "#(GH)=",      " (GN)=N",  "(GN) =N",    " (GIRL)=GER4L",   "(G)+=J", "(G)=G",    nullptr};

// H sounds only before a vowel letter and is silent otherwise. Pairs such as CH, SH, TH and PH are
// taken whole by the list of their first letter.
const char* const kRulesH[] = {
    " (H) =EY4CH",     " (HAV)=/HAE6V",  " (HERE)=/HIYR", " (HOUR)=AW5ER", "(HOW)=/HAW", " (HIS) =/HIHZ",
    " (HEARD)=/HER4D", " (HALF)=/HAE4F", "(H)#=/H",       "(H)=",          nullptr};

// TIME fits " :(I)^%": T runs back to the word start, M is the consonant and E ends the word,
// giving AY5. SIT has no ending after its T and falls to IH.
const char* const kRulesI[] = {" (I) =AY4",        " (IN)=IHN",      "(I) =AY",        "SEM(I)=IY",   " ANT(I)=AY",
                               "(IER)=IYER",       "#:R(IED) =IYD",  "(IED) =AY5D",    "(IEN)=IYEHN", "(IE)T=AY4EH",
                               "(I')=AY5",         " :(I)^%=AY5",    " :(IE) =AY4",    "(I)%=IY",     "(IE)=IY4",
                               " (IDEA)=AYDIY5AH", "(I)^+:#=IH",     "(IR)#=AYR",      "(IZ)%=AYZ",   "(IS)%=AYZ",
                               "I^(I)^#=IH",       "+^(I)^+=AY",     "#:^(I)^+=IH",    "(I)^+=AY",    "(IR)=ER",
                               "(IGH)=AY4",        "CH(ILDR)=IHLDR", "(ILD)=AY5LD",    " (IGN)=IHGN", "(IGN) =AY4N",
                               "(IGN)^=AY4N",      "(IGN)%=AY4N",    "(ICRO)=AY4KROH", "(IQUE)=IY4K", "(IND) =AY4ND",
                               "(I)=IH",           nullptr};

// The blanks on both sides limit the first rule to a J standing alone, which is read as the
// letter's name.
const char* const kRulesJ[] = {" (J) =JEY4", "(J)=J", nullptr};

// KNEE loses its K to " (K)N=" and becomes NIY4.
const char* const kRulesK[] = {" (K) =KEY4", " (K)N=", "(K)=K", nullptr};

// LITTLE becomes LIHTUL: its last L follows a consonant and precedes a final E, so "#:^(L)%"
// supplies UL, and the E list then drops the E.
const char* const kRulesL[] = {" (L) =EH4L",     "(LO)C#=LOW",    "L(L)=", "#:^(L)%=UL", "(LEAD)=LIYD",
                               " (LAUGH)=LAE4F", " (LIVE)=LIH4V", "(L)=L", nullptr};

// The second M of a pair is the silent one here, found by looking back at the text: SUMMER gives
// SAH5MER.
const char* const kRulesM[] = {
    " (M) =EH4M", "(MOV)=MUW4V", " (MANY)=MEH4NIY", " (MONEY)=MAH4NIY", "M(M)=", "(M)=M", nullptr};

// NG before a vowel letter keeps a sounded G, so FINGER gives FIHNXGER, while SING reaches the
// plain "(NG)" and gives SIHNX.
const char* const kRulesN[] = {
    " (N) =EH4N",   "E(NG)+=NJ",     "(NG)R=NXG", "(NG)#=NXG",    "(NGL)%=NXGUL", "(NG)=NX", "(NK)=NXK",
    " (NOW) =NAW4", " (NONE)=NAH4N", "N(N)=",     "(NON)E=NAH4N", "(N)=N",        nullptr};

// Rules for OOD that name the letter before it come ahead of the general one: FOOD gets UW5D,
// BLOOD AH5D and GOOD falls through to UH5D. Likewise "(OUGHT)" must precede "(OUGH)", and both
// must precede "(OU)".
const char* const kRulesO[] = {
    " (O) =OH4",        "(OF) =AHV",       " (OH) =OW5",   "(OROUGH)=ER4OW", "#:(OR) =ER",
    "#:(ORS) =ERZ",     " (ONE)=WAHN",     "#(ONE) =WAHN", " (ONCE)=WAH4NS", " (ONLY)=OW4NLIY",
    " (OTHER)=AH4DHER", " (OUR)=AW4ER",    " (OW)=OW",     " (OVER)=OW5VER", "(OR)=AOR",
    "PR(O)V=UW4",       "(OV)=AH4V",       "(O)X=AA",      "(O)^%=OW5",      "(O)^EN=OW",
    "(O)^I#=OW5",       "(OL)D=OW4L",      "(OUGHT)=AO5T", "(OUGH)=AH5F",    " (OU)=AW",
    "H(OU)S#=AW4",      "(OUS)=AXS",       "(OUR)=OHR",    "(OULD)=UH5D",    "(OU)^L=AH5",
    "(OUP)=UW5P",       "(OU)=AW",         "(OY)=OY",      "(OING)=OW4IHNX", "(OI)=OY5",
    "(OOR)=OH5R",       "(OOK)=UH5K",      "F(OOD)=UW5D",  "L(OOD)=AH5D",    "M(OOD)=UW5D",
    "(OOD)=UH5D",       "F(OOT)=UH5T",     "(OO)=UW5",     "(O')=OH",        "(O)E=OW",
    "(O) =OW",          "(OA)=OW4",        "(ON'T)=OW4NT", "C(O)N=AA",       "(O)NG=AO",
    " :^(O)N=AH",       "I(ON)=UN",        "#:(ON) =UN",   "#^(ON)=UN",      "(O)ST =OW",
    "(OF)^=AO4F",       "(OTHER)=AH5DHER", "R(O)B=AA",     "^R(O):#=OW5",    "(OSS) =AO5S",
    "#:^(OM)=AHM",      "D(OW)N=AW",       "T(OW)N=AW",    "R(OW)N=AW",      "R(OW)D=AW",
    "P(OW)ER=AW",       "(OW)EL=AW",       "(OW)=OW",      "(O)=AA",         nullptr};

// "(PH)" takes the H along, so PHONE becomes FOW5N.
const char* const kRulesP[] = {" (P) =PIY4",    "(PH)=F", "(PEOP)=PIY5P", "(POW)=PAW4", "(PUT) =PUHT",
                               " (PULL)=PUH4L", "(P)P=",  "(P)=P",        nullptr};

// Q normally takes its U with it, so the U list is not asked: QUICK gives KWIHK.
const char* const kRulesQ[] = {" (Q) =KYUW4", "(QUAR)=KWOH5R", "(QU)=KW", "(Q)=K", nullptr};

// REPEAT starts with RIY because a consonant and a vowel follow RE. RED has no vowel after its D,
// so it gives REHD.
const char* const kRulesR[] = {" (R) =AA5R", " (RE)^#=RIY", "(R)R=", "(R)=R", nullptr};

// A final S follows the sound before it: DOGS ends in Z because G is voiced, while CATS falls to
// the last rule, S. Between two vowels, as in ROSE, it is Z.
const char* const kRulesS[] = {
    " (S) =EH4S",       "(SH)=SH",      "#(SION)=ZHUN", "(SOME)=SAHM", "#(SUR)#=ZHER", "(SUR)#=SHER",
    "#(SU)#=ZHUW",      "#(SSU)#=SHUW", "#(SED) =ZD",   "#(S)#=Z",     "(SAID)=SEHD",  " (SAYS)=SEHZ",
    " (SHOULD)=SHUH4D", "^(SION)=SHUN", "(S)S=",        ".(S) =Z",     "#:.E(S) =Z",   "#:^#(S) =S",
    "U(S) =S",          " :#(S) =Z",    "##(S) =Z",     " (SCH)=SK",   "(S)C+=",       "#(SM)=ZUM",
    "#(SN)'=ZUN",       "(STLE)=SUL",   "(S)=S",        nullptr};

const char* const kRulesT[] = {" (T) =TIY4",     " (THE) =DHAX",     " (TO) =TUW",     " (THAT)=DHAET",
                               " (THIS) =DHIHS", " (THEY)=DHEY",     " (THERE)=DHEHR", "(THER)=DHER",
                               " (THEIR)=DHEHR", " (THAN) =DHAEN",   " (THEM) =DHEHM", " (THESE) =DHIYZ",
                               " (THEN)=DHEHN",  "(THROUGH)=THRUW4", " (THOSE)=DHOWZ", " (THOUGH) =DHOW",
                               " (THUS)=DHAH4S", "(TODAY)=TUXDEY",   "(TOMO)R=TUMAA",  "(TO)TAL=TOW5",
                               " (TWO)=TUW",     "(TH)=TH",          "#:(TED) =TIXD",  "S(TI)#N=CH",
                               "(TI)O=SH",       "(TI)A=SH",         "(TIEN)=SHUN",    "(TUR)#=CHER",
                               "(TU)A=CHUW",     "&(T)EN =",         "(T)T=",          "(T)=T",
                               nullptr};

// PUT has its own rule above "(U)^ ", which gives CUT its AH. After G, the U is silent at a word
// start, as in GUEST, and before an ending, as in LEAGUE; before other vowels, as in LANGUAGE, it
// is W.
const char* const kRulesU[] = {" (U) =YUW4", " (UN)I=YUWN", " (UN)=AHN", " (UPON)=AXPAON", "@(UR)#=UH4R", "(UR)#=YUH4R",
                               "(UR)^=ER",   "F(U)LL=UH",   "P(U)LL=UH", "B(U)LL=UH",      "P(U)T =UH",   "(U)^ =AH",
                               "(U)^^=AH5",  "(UY)=AY5",    " G(U)#=",   "G(U)%=",         "G(U)#=W",     "#N(U)=YUW",
                               "@(U)=UW",    "(U)=YUW",     nullptr};

// VIEW is taken whole, also inside REVIEW, as no blank is asked for before it.
const char* const kRulesV[] = {" (V) =VIY4", "(VIEW)=VYUW5", "(V)=V", nullptr};

// "(WHOL)" must stand above "(WHO)", and that above "(WH)", since each also fits the words of the
// one before. WHOLE gives /HOWL, its E being dropped by the E list.
const char* const kRulesW[] = {" (W) =DAH4BULYUW", " (WERE)=WER",   "(WA)SH=WAA",   "(WA)ST=WEY",   "(WA)S=WAH",
                               "(WA)T=WAA",        "(WHERE)=WHEHR", "(WHAT)=WHAHT", "(WHOL)=/HOWL", "(WHO)=/HUW",
                               "(WH)=WH",          "(WAR)#=WEHR",   "(WAR)=WAOR",   "(WOR)^=WER",   "(WR)=R",
                               "(WOM)A=WUHM",      "(WOM)E=WIHM",   "(WEA)R=WEH",   "(WAN)T=WAA5N", "ANS(WER)=ER",
                               " (WOULD)=WUH4D",   " (WORK)=WER4K", "(W)=W",        nullptr};

// An X that starts a word is Z; elsewhere it is KS, so BOX gives BAAKS.
const char* const kRulesX[] = {" (X) =EH4KS", " (X)=Z", "(X)=KS", nullptr};

// A final Y after a vowel and consonants is IY, so HAPPY gives /HAEPIY. MY has no earlier vowel,
// so " :(Y) " gives AY.
const char* const kRulesY[] = {
    " (Y) =WAY4", "(YOUNG)=YAHNX", " (YOUR)=YOHR", " (YOU)=YUW", " (YES)=YEHS",  " (Y)=Y",     "F(Y)=AY", "PS(YCH)=AYK",
    "#:^(Y) =IY", "#:^(Y)I=IY",    " :(Y) =AY",    " :(Y)#=AY",  " :(Y)^+:#=IH", " :(Y)^#=AY", "(Y)=IH",  nullptr};

// A Z standing alone is read as its name, ZIY4.
const char* const kRulesZ[] = {" (Z) =ZIY4", "(Z)=Z", nullptr};

}  // namespace

// The table covers codes 0 to 95, which is enough for folded text: 'z' is 122 and 122 & 0x5F is
// 90.
const std::array<uint8_t, 96> kCharClass = make_classes();

// Indexed by c - 'A', so the lists must stay in alphabetical order: Q is 81 - 65 = 16, the
// seventeenth entry.
const char* const* const kLetterRules[26] = {kRulesA, kRulesB, kRulesC, kRulesD, kRulesE, kRulesF, kRulesG,
                                             kRulesH, kRulesI, kRulesJ, kRulesK, kRulesL, kRulesM, kRulesN,
                                             kRulesO, kRulesP, kRulesQ, kRulesR, kRulesS, kRulesT, kRulesU,
                                             kRulesV, kRulesW, kRulesX, kRulesY, kRulesZ};

// Punctuation and digits: a leading rule that never matches, then one or more rules per character.
const char* const kPunctuationRules[] = {"(A)=",
                                         "(!)=.",
                                         "(\") =-AH5NKWOWT-",
                                         "(\")=KWOW4T-",
                                         "(#)= NAH4MBER",
                                         "($)= DAA4LER",
                                         "(%)= PERSEH4NT",
                                         "(&)= AEND",
                                         "(')=",
                                         "(*)= AE4STERIHSK",
                                         "(+)= PLAH4S",
                                         "(,)=,",
                                         " (-) =-",
                                         "(-)=",
                                         "(.)= POYNT",
                                         "(/)= SLAE4SH",
                                         "(0)= ZIY4ROW",
                                         " (1ST)=FER4ST",
                                         " (10TH)=TEH4NTH",
                                         "(1)= WAH4N",
                                         " (2ND)=SEH4KUND",
                                         "(2)= TUW4",
                                         " (3RD)=THER4D",
                                         "(3)= THRIY4",
                                         "(4)= FOH4R",
                                         " (5TH)=FIH4FTH",
                                         "(5)= FAY4V",
                                         " (64) =SIH4KSTIY FOHR",
                                         "(6)= SIH4KS",
                                         "(7)= SEH4VUN",
                                         " (8TH)=EY4TH",
                                         "(8)= EY4T",
                                         "(9)= NAY4N",
                                         "(:)=.",
                                         "(;)=.",
                                         "(<)= LEH4S DHAEN",
                                         "(=)= IY4KWULZ",
                                         "(>)= GREY4TER DHAEN",
                                         "(?)=?",
                                         "(@)= AE6T",
                                         "(^)= KAE4RIXT",
                                         nullptr};

}  // namespace sam
