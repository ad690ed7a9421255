// A JScript client's road through a listing: open it through the root object, walk the
// document's and the plan's children and an attribute bag's names with Enumerator, read
// attributes, and search the plan's texts hit by hit. Run by the in-process host of
// tests/script_host (as listing_road_test.vbs is), whose named item Host gives:
//   Host.Echo(text)   a line of the host's log     Host.Source  the listing to open
// The host writes the listing: a plan container holding the long blocks "Walls" and "Labels",
// each with one text element, "Door A" and "Door B".

var failures = 0, checks = 0;
function check(ok, what) {
  checks++;
  if (!ok) {
    Host.Echo("FAILED: " + what);
    failures++;
  }
}

// Every item an Enumerator gives, in order.
function items(collection) {
  var out = [];
  for (var e = new Enumerator(collection); !e.atEnd(); e.moveNext()) out.push(e.item());
  return out;
}

// Whether calling f throws (a failed HRESULT reaches JScript as an exception).
function throws(f) {
  try {
    f();
  } catch (e) {
    return true;
  }
  return false;
}

var root = new ActiveXObject("Morvelane.KqPelk");
var doc = root.OpenDocument(Host.Source);
check(doc.GetAttribute("ObjectType") == "KqDocument", "the root object hands out a document");
check(doc.GetAttribute("FilterName") == "KqListingFilter", "the listing filter loaded it");

// The tree, walked with Enumerator: each collection gives its child keys.
check(items(doc).join(",") == "Plan", "the document's children are the plan");
var plan = doc.GetChild("Plan");
check(plan.GetAttribute("ObjectType") == "KqContainer", "the top node is a container");
var keys = items(plan);
check(keys.join(",") == "Walls,Labels", "the plan's children come in their order: " + keys.join(","));
// A block's attribute bag walks its visible names; searched on its own, a block keys its hit by its own
// number alone.
var params = new ActiveXObject("Morvelane.KqAttribute");
params.PutAttribute("Search", "door");
for (var i = 0; i < keys.length; i++) {
  var block = plan.GetChild(keys[i]);
  check(block.GetAttribute("ObjectType") == "KqVectorBlock", keys[i] + " is a long block");
  block.PutAttribute("Note", keys[i]);
  var own = items(block.Attributes).join(",");
  check(own == "Note", keys[i] + "'s visible names: " + own);
  var alone = new ActiveXObject("Morvelane.KqAttribute");
  block.TextSearch(params, alone);
  check(alone.AttributeCount == 5 && alone.GetAttribute("MinX") == 10 + 50 * i, keys[i] + " finds its text");
}

// The search walks the hits child by child, one per call, until none is left.
var result = new ActiveXObject("Morvelane.KqAttribute");
plan.TextSearch(params, result);
check(result.GetAttribute("MinX") == 10, "the first hit is the walls' text");
plan.TextSearch(params, result);
check(result.GetAttribute("MinX") == 60, "the next hit is the labels' text");
check(throws(function () { plan.TextSearch(params, result); }), "no third hit");

// The result's names, walked with Enumerator: the box and one key per hit, each key under its
// child's.
var names = items(result);
var hits = [];
for (i = 0; i < names.length; i++) {
  if (names[i].indexOf("/") >= 0) hits.push(names[i].substring(0, names[i].indexOf("/")));
}
check(names.length == 6, "the box and two keys: " + names.join(","));
check(hits.sort().join(",") == "Labels,Walls", "each hit is kept under its child's key: " + names.join(","));
check(items(params).join(",") == "Search", "the parameters hold the pattern");

doc.Close();
block = null;
plan = null;
doc = null;
params = null;
result = null;
alone = null;
root = null;
CollectGarbage();

if (failures == 0) Host.Echo(checks + " passed, 0 failed");
