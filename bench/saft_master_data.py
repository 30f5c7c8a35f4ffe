# The customers and suppliers of a SAF-T (PT) file read with Python's
# xml.etree.ElementTree.iterparse, up to the end of MasterFiles, each party's NIF, name and
# billing address kept: the same work as the reading of `nifcheck-cli saft`. Prints the
# number of parties.
import sys
import xml.etree.ElementTree as ET

NS = "{urn:OECD:StandardAuditFile-Tax:PT_1.04_01}"
FIELDS = ("TaxID", "CompanyName")
ADDRESS = ("BuildingNumber", "StreetName", "AddressDetail", "City", "PostalCode", "Country")

parties = []
for event, element in ET.iterparse(sys.argv[1], events=("end",)):
    tag = element.tag
    if tag in (NS + "Customer", NS + "Supplier"):
        kind = tag[len(NS):]
        party = {
            "id": element.findtext(NS + kind + "ID"),
            "nif": element.findtext(NS + kind + "TaxID"),
            "name": element.findtext(NS + "CompanyName"),
        }
        address = element.find(NS + "BillingAddress")
        if address is not None:
            for name in ADDRESS:
                party[name] = address.findtext(NS + name)
        parties.append(party)
        element.clear()
    elif tag == NS + "MasterFiles":
        break
print(len(parties))
